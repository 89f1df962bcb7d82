// The check for an installed Java runtime before the first run.
#pragma once

#include "core/launcher_records.h"

namespace launcher {

// False stops the launcher before any run (exit code 0).
bool CheckJre(LauncherPaths& paths, LauncherConfig& config);

}  // namespace launcher
