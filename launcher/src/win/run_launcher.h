// The launcher's main sequence: property file, log, runtime check and the run loop.
#pragma once

#include "core/launcher_records.h"

namespace launcher {

// Reads the property file, runs the application (once or in a loop) and returns the exit code.
int RunLauncher(LauncherPaths& paths, LauncherConfig& config);

}  // namespace launcher
