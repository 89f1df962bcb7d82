// One run of the Java application.
#pragma once

#include "core/launcher_records.h"

namespace launcher {

// The application's exit code, or 8000 when it did not start or boot.
int RunApplication(const LauncherPaths& paths, const LauncherConfig& config, bool force32, int previousExitCode);

}  // namespace launcher
