// The launcher's log: one process-wide file that the launcher writes its
// entries to and that the application and the scripts get as their standard
// output and error.
#pragma once

#include <windows.h>

#include "core/launcher_records.h"
#include "core/text_format.h"

namespace launcher {

// Opens the log named by config.log when one is named and none is open,
// keeping the previous file as "<log>.bak".
void OpenLog(const LauncherPaths& paths, const LauncherConfig& config);

// Appends the closing entry and closes the log.
void CloseLog();

bool IsLogOpen();

// Appends one time-stamped entry. Texts that are not formats go through "%s".
void LogMessage(const char* format, ...) LAUNCHER_PRINTF(1, 2);

// The start-up record of a child: no standard input, output and errors to the log.
void InitStartupInfo(STARTUPINFOA* info);

}  // namespace launcher
