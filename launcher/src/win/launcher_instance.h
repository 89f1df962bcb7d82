// The instance handle Windows passed to WinMain; the installer dialog is
// created from the program's resources with it.
#pragma once

#include <windows.h>

namespace launcher {

void SetLauncherInstance(HINSTANCE instance);
HINSTANCE LauncherInstance();

}  // namespace launcher
