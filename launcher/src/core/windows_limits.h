// The lengths Windows accepts where the launcher hands it texts. The core
// checks against them without including <windows.h>.
#pragma once

#include <cstddef>

namespace launcher {

// The longest command line CreateProcess accepts: 32767 characters with the
// terminator. A longer command line is a start failure, never a cut one.
constexpr size_t kMaxCommandLineLength = 32766;

// The longest program path CreateProcess takes as the application name
// (MAX_PATH with its terminator). A longer one is a start failure before
// CreateProcess is called.
constexpr size_t kMaxProgramPathLength = 259;

}  // namespace launcher
