// The two records every step of the launcher reads: the paths taken from the
// command line and the configuration taken from the property file.
//
// Texts are held whole; nothing is cut to a fixed capacity. The only length
// that matters to the outside is the Java command line, which Windows limits
// (see java_command.h).
#pragma once

#include <string>

namespace launcher {

struct LauncherPaths {
    std::string exePath;    // the launcher's executable, as started (made absolute before the folder changes)
    std::string exeFolder;  // folder part of exePath, with its trailing separator, or empty
    std::string jvmArgs;    // JVM arguments from "-vmargs", each preceded by one space
    std::string javaArgs;   // the application's arguments
    std::string lacPath;    // the property file: "-L", else derived from exePath
};

struct LauncherConfig {
    bool debug = false;
    bool watchfilechanges = false;
    bool loop = false;
    std::string program;
    std::string program64bits;
    std::string classpath;
    std::string jrearg;
    std::string jrearg64bits;
    std::string libdir;
    std::string mainclass;
    std::string processdir;  // key "directory"
    std::string preScript;
    std::string postScript;
    std::string log;
    bool checkPreInstalledJre = false;
    std::string jreMinRequired;
    std::string jreRequired;
    std::string jreInstallBundle;
    bool automx = false;
    std::string automxMin;
    std::string automxMax;
    std::string automxReserved;
    bool epr = false;
    std::string eprPort;
};

}  // namespace launcher
