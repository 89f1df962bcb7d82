// EPR mode: forwarding the request to an instance of the application that is
// already running, over a local TCP connection.
#pragma once

#include "core/launcher_records.h"

namespace launcher {

// True when the request was handled (delivered, or dropped because it closes
// something and no instance listens) or Winsock could not be started, so the
// application must not be started; false when it is to start as usual.
bool EprMode(const LauncherPaths& paths, const LauncherConfig& config);

}  // namespace launcher
