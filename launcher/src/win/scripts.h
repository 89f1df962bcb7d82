// The scripts run around each run of the application.
#pragma once

#include "core/launcher_records.h"

namespace launcher {

// Before every run: the automatic pre-script, then preScript.
void RunPreScripts(const LauncherPaths& paths, const LauncherConfig& config);
// After every run, also after a failed start: postScript.
void RunPostScript(const LauncherPaths& paths, const LauncherConfig& config);

}  // namespace launcher
