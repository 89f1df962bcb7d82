// The launcher's own command line:
//   launch.exe [-?] [-L <lac file>] [Java args] [-vmargs<JVM arg>]...
#pragma once

#include <cstddef>
#include <string>

#include "launcher_records.h"
#include "notice.h"

namespace launcher {

// Advances over space characters (not tabs) from pos; returns the new position.
size_t SkipBlanks(const std::string& text, size_t pos);

// The executable path: the text of the full command line in front of the tail,
// without the quotes and spaces around it. The tail is the end of the full
// command line (what follows the program name and its blanks).
std::string GetExePath(const std::string& fullCommandLine, const std::string& tail);

// Everything up to and including the last '\', '/' or ':'; empty without one.
std::string GetDirectory(const std::string& path);

// exePath with its last '.' and what follows replaced by ".lac" (".lac"
// appended when there is no '.'). The dot is searched in the whole path.
std::string MakeDefaultLacPath(const std::string& exePath);

struct CommandLineOutcome {
    bool showUsage = false;  // "-?" stood where the usage is recognised; nothing else was filled in
    std::string lacOption;   // the "-L" path as given (empty without one), echoed to standard output
};

// Fills all five fields of paths from the full command line and its tail.
CommandLineOutcome ParseCommandLine(const std::string& fullCommandLine, const std::string& tail, LauncherPaths& paths);

Notice UsageNotice();

}  // namespace launcher
