// The names and texts of the scripts run around each run of the application.
#pragma once

#include <cstdint>
#include <string>

#include "notice.h"

namespace launcher {

// The automatic pre-script, run from the launcher's folder when it exists there.
extern const char kAutoPreScriptName[];

extern const char kExecutingAutoPreScript[];
extern const char kExecutingPreScript[];
extern const char kExecutingPostScript[];

// The box shown when a script cannot be started (the launcher goes on).
Notice ScriptErrorNotice(const std::string& commandLine, uint32_t systemError);

}  // namespace launcher
