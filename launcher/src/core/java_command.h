// The Java command line of one run, and the choice between the 32-bit and the
// 64-bit Java program.
#pragma once

#include <cstddef>
#include <string>

#include "launcher_records.h"

namespace launcher {

// The longest command line CreateProcess accepts: 32767 characters with the
// terminator. A longer Java command line is a start failure, never a cut one.
constexpr size_t kMaxCommandLineLength = 32766;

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
    std::string classpath;   // as configured; "%LIB%" is replaced here
    std::string libdir;
    std::string jvmArgs;     // from the command line, each already preceded by a space
    std::string exePath;
    std::string lacPath;
    bool debug = false;
    std::string mainclass;
    std::string javaArgs;
};

std::string BuildJavaCommandLine(const JavaCommand& c);

}  // namespace launcher
