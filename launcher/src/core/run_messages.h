// Texts the launcher logs and shows around one run of the application.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "notice.h"

namespace launcher {

extern const char kExecutingMainProgram[];
extern const char k64BitFallback[];
extern const char kStartedEntry[];
extern const char kExitedNormallyEntry[];

// "Failed to start the application \n<program>", with "\n" and the system's
// text for the error when it has one.
std::string StartFailureText(const std::string& program, const std::string& systemText);
Notice StartFailureNotice(const std::string& text);

// Logged before the start failure of a command line longer than Windows
// accepts, in place of the line: its length and its first characters.
std::string CommandLineTooLongText(uint64_t length, size_t limit, const std::string& line);
// Logged before the start failure of a program path longer than Windows accepts.
std::string ProgramPathTooLongText(size_t length, size_t limit);

std::string BootFailureText();
Notice BootFailureNotice();

Notice DebugCommandNotice(const std::string& commandLine, const std::string& program, const std::string& processdir);
Notice DebugStoppedNotice(long exitCode);

}  // namespace launcher
