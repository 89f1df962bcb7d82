#include "scripts.h"

namespace launcher {

// Scripts are not in this build: none runs.
void RunPreScripts(const LauncherPaths&, const LauncherConfig&) {}
void RunPostScript(const LauncherPaths&, const LauncherConfig&) {}

}  // namespace launcher
