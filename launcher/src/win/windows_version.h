// The system the launcher runs on.
#pragma once

namespace launcher {

// True on a 64-bit Windows (and when the version cannot be read).
bool Is64BitWindows();

}  // namespace launcher
