// The Java command line of one run, and the choice between the 32-bit and the
// 64-bit Java program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "launcher_records.h"
#include "windows_limits.h"

namespace launcher {

struct Flavour {
    bool is64 = false;
    std::string program;
    std::string jvmOptions;
};

// The 64-bit program runs when the 32-bit flavour is not forced, Windows is
// 64-bit and both program64bits and jrearg64bits are set.
Flavour SelectFlavour(const LauncherConfig& config, bool force32, bool is64BitWindows);

struct JavaCommand {
    std::string program;
    std::string jvmOptions;
    std::string heapOption;  // "-mx<bytes>" or empty
    int previousExitCode = 0;
    std::string classpath;  // as configured; "%LIB%" is replaced here
    std::string libdir;
    std::string jvmArgs;  // from the command line, each already preceded by a space
    std::string exePath;
    std::string lacPath;
    bool debug = false;
    std::string mainclass;
    std::string javaArgs;
};

// The command of one run: the flavour's program and options, the heap option,
// the configuration's class path and main class, the command line's arguments.
JavaCommand MakeJavaCommand(const Flavour& flavour, const std::string& heapOption, int previousExitCode,
                            const LauncherPaths& paths, const LauncherConfig& config);

struct JavaCommandLine {
    std::string text;     // the whole line while it fits, else its first kMaxCommandLineLength + 1 characters
    uint64_t length = 0;  // the length of the whole line
    bool fits() const { return length <= kMaxCommandLineLength; }
};

// Assembly stops storing characters once the line passes what Windows
// accepts, so a class path that expands without bound is measured, not built.
JavaCommandLine BuildJavaCommandLine(const JavaCommand& c);

}  // namespace launcher
