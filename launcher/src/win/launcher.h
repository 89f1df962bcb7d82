// The launcher's main sequence on Windows.
#pragma once

#include <windows.h>

#include "core/launcher_records.h"

namespace launcher {

// The instance handle WinMain received; the installer dialog is created from it.
HINSTANCE LauncherInstance();

// Reads the property file, runs the application (once or in a loop) and returns the exit code.
int RunLauncher(LauncherPaths& paths, LauncherConfig& config);

// Reads the property file at paths.lacPath into config; shows its problems in message boxes.
int ReadConfig(const LauncherPaths& paths, LauncherConfig& config);

// One run of the application: its exit code, or 8000 when it did not start or boot.
int RunApplication(const LauncherPaths& paths, const LauncherConfig& config, bool force32, int previousExitCode);

bool Is64BitWindows();

}  // namespace launcher
