// Starting a child process. CreateProcessA may write into the command line it
// is given, so the line is copied into a writable buffer first; a line longer
// than Windows accepts is refused before the call.
#pragma once

#include <windows.h>

#include <string>

#include "owned_handles.h"

namespace launcher {

// Starts commandLine (with application as the program, or the program found
// from the line when application is nullptr), in workingDirectory or the
// current directory when it is empty, with the launcher's environment and no
// creation flags. Returns ERROR_SUCCESS with the child's handles in child, or
// the system error code (ERROR_FILENAME_EXCED_RANGE for a line beyond
// kMaxCommandLineLength). A start that Wine loses before the program runs
// (ERROR_INTERNAL_ERROR) is logged and made again, up to five times in all
// (JudgeFailedStart).
DWORD StartProcess(const char* application, const std::string& commandLine, bool inheritHandles,
                   const std::string& workingDirectory, STARTUPINFOA& startup, ChildProcess& child);

}  // namespace launcher
