// The scripts run around each run of the application. Each runs with its
// output in the log, and the launcher waits for it; its exit code is ignored.
#pragma once

#include <string>

#include "core/launcher_records.h"

namespace launcher {

// Runs one command line, found as the system finds a typed command, and waits
// for it. An empty working directory means the current one. A script that
// cannot be started is shown in a "Script Error" box and skipped.
void RunScript(const std::string& workingDirectory, const std::string& commandLine);

// launcher_pre_script.bat in the launcher's folder, when it exists.
void RunAutoPreScript(const LauncherPaths& paths);

// Before every run: the automatic pre-script, then preScript.
void RunPreScripts(const LauncherPaths& paths, const LauncherConfig& config);
// After every run, also after a failed start: postScript.
void RunPostScript(const LauncherPaths& paths, const LauncherConfig& config);

}  // namespace launcher
