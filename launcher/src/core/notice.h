// A message box as the logic chooses it, and the answer it got. Keeping the
// choice apart from the showing lets the texts be checked without a display.
#pragma once

#include <string>

namespace launcher {

enum class NoticeIcon { None, Error, Question, Warning };
enum class NoticeButtons { Ok, YesNo, OkCancel };

struct Notice {
    std::string text;
    std::string caption;
    NoticeIcon icon = NoticeIcon::None;
    NoticeButtons buttons = NoticeButtons::Ok;
    bool topmost = false;  // above every window, and modal for the whole task

    bool operator==(const Notice& o) const {
        return text == o.text && caption == o.caption && icon == o.icon && buttons == o.buttons && topmost == o.topmost;
    }
};

// The button the user chose; Closed when the box went without an answer
// (closed, or it could not be shown).
enum class NoticeAnswer { Ok, Cancel, Yes, No, Closed };

}  // namespace launcher
