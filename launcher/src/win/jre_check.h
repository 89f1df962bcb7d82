// The check for an installed Java runtime before the first run, with the
// offer (or demand) to install one.
#pragma once

#include "core/launcher_records.h"

namespace launcher {

// 1 found (its javaw.exe is now config.program), 0 not found or too old, 5 access denied.
int FindJre(const LauncherPaths& paths, LauncherConfig& config);

// False stops the launcher before any run (exit code 0).
bool CheckJre(LauncherPaths& paths, LauncherConfig& config);

}  // namespace launcher
