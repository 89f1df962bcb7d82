// Message boxes for the user.
#pragma once

#include "core/notice.h"

namespace launcher {

// Shows the box and waits for the answer.
NoticeAnswer ShowNotice(const Notice& notice);
void ShowUsage();

}  // namespace launcher
