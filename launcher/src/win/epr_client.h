// Forwarding a request to a running instance of the application.
#pragma once

#include "core/launcher_records.h"

namespace launcher {

// True when the request was handled and the application must not be started.
bool EprMode(const LauncherPaths& paths, const LauncherConfig& config);

}  // namespace launcher
