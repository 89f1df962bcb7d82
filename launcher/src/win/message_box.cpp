#include "message_box.h"

#include <windows.h>

#include "core/command_line.h"

namespace launcher {

namespace {

UINT Style(const Notice& notice) {
    UINT style = 0;
    switch (notice.buttons) {
        case NoticeButtons::Ok:
            style = MB_OK;
            break;
        case NoticeButtons::YesNo:
            style = MB_YESNO;
            break;
        case NoticeButtons::OkCancel:
            style = MB_OKCANCEL;
            break;
    }
    switch (notice.icon) {
        case NoticeIcon::None:
            break;
        case NoticeIcon::Error:
            style |= MB_ICONERROR;
            break;
        case NoticeIcon::Question:
            style |= MB_ICONQUESTION;
            break;
        case NoticeIcon::Warning:
            style |= MB_ICONWARNING;
            break;
    }
    if (notice.topmost) style |= MB_TOPMOST | MB_TASKMODAL;
    return style;
}

}  // namespace

NoticeAnswer ShowNotice(const Notice& notice) {
    switch (MessageBoxA(nullptr, notice.text.c_str(), notice.caption.c_str(), Style(notice))) {
        case IDOK:
            return NoticeAnswer::Ok;
        case IDCANCEL:
            return NoticeAnswer::Cancel;
        case IDYES:
            return NoticeAnswer::Yes;
        case IDNO:
            return NoticeAnswer::No;
        default:
            return NoticeAnswer::Closed;
    }
}

void ShowUsage() { ShowNotice(UsageNotice()); }

}  // namespace launcher
