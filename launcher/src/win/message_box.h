// Message boxes for the user.
#pragma once

#include "core/notice.h"

namespace launcher {

// Shows the box with an OK button and waits for it.
void ShowNotice(const Notice& notice);
void ShowUsage();

}  // namespace launcher
