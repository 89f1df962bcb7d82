#include "jre_check.h"

namespace launcher {

// The runtime check is not in this build: the launch goes on with the
// configured program.
bool CheckJre(LauncherPaths&, LauncherConfig&) { return true; }

}  // namespace launcher
