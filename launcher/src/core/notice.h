// A message box as the logic chooses it: the window layer shows it with an OK
// button. Keeping the choice apart from the showing lets the texts be checked
// without a display.
#pragma once

#include <string>

namespace launcher {

enum class NoticeIcon { None, Error };

struct Notice {
    std::string text;
    std::string caption;
    NoticeIcon icon = NoticeIcon::None;

    bool operator==(const Notice& o) const { return text == o.text && caption == o.caption && icon == o.icon; }
};

}  // namespace launcher
