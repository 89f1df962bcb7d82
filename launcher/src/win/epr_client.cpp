#include "epr_client.h"

namespace launcher {

// Forwarding is not in this build: the request is never handled here, so the
// application is started as usual.
bool EprMode(const LauncherPaths&, const LauncherConfig&) { return false; }

}  // namespace launcher
