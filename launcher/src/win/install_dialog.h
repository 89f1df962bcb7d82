// Running the Java runtime installer with a small progress dialog.
#pragma once

#include <windows.h>

#include "core/launcher_records.h"

namespace launcher {

// Starts jre.install.bundle, shows the progress dialog while it runs and
// waits for it; false (after a message box) when it could not be started.
bool InstallJre(const LauncherPaths& paths, const LauncherConfig& config);

INT_PTR CALLBACK InstallDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace launcher
