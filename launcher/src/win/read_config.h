// Reading the property file from disk.
#pragma once

#include "core/launcher_records.h"

namespace launcher {

// Reads the property file at paths.lacPath into config; shows its problems in message boxes.
int ReadConfig(const LauncherPaths& paths, LauncherConfig& config);

}  // namespace launcher
