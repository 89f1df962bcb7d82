#include "heap_size.h"

namespace launcher {

// Automatic heap sizing is not in this build: no heap option is passed, so the
// configured JVM options reach the application untouched.
void ComputeMx(std::string& out, const LauncherConfig&) { out.clear(); }

}  // namespace launcher
