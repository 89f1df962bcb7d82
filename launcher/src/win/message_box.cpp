#include "message_box.h"

#include <windows.h>

#include "core/command_line.h"

namespace launcher {

void ShowNotice(const Notice& notice) {
    UINT style = MB_OK | (notice.icon == NoticeIcon::Error ? MB_ICONERROR : 0);
    MessageBoxA(nullptr, notice.text.c_str(), notice.caption.c_str(), style);
}

void ShowUsage() { ShowNotice(UsageNotice()); }

}  // namespace launcher
