#include "java_command.h"

#include "option_filters.h"
#include "text_format.h"

namespace launcher {

Flavour SelectFlavour(const LauncherConfig& config, bool force32, bool is64BitWindows) {
    if (!force32 && is64BitWindows && !config.program64bits.empty() && !config.jrearg64bits.empty())
        return {true, config.program64bits, config.jrearg64bits};
    return {false, config.program, config.jrearg};
}

JavaCommand MakeJavaCommand(const Flavour& flavour, const std::string& heapOption, int previousExitCode,
                            const LauncherPaths& paths, const LauncherConfig& config) {
    JavaCommand command;
    command.program = flavour.program;
    command.jvmOptions = flavour.jvmOptions;
    command.heapOption = heapOption;
    command.previousExitCode = previousExitCode;
    command.classpath = config.classpath;
    command.libdir = config.libdir;
    command.jvmArgs = paths.jvmArgs;
    command.exePath = paths.exePath;
    command.lacPath = paths.lacPath;
    command.debug = config.debug;
    command.mainclass = config.mainclass;
    command.javaArgs = paths.javaArgs;
    return command;
}

JavaCommandLine BuildJavaCommandLine(const JavaCommand& c) {
    BoundedText line(kMaxCommandLineLength + 1);
    line += "\"" + c.program + "\" ";
    if (!c.heapOption.empty()) {
        // The computed heap replaces any configured maximum.
        line += c.heapOption + " " + RemoveOption("-Xmx", RemoveOption("-mx", c.jvmOptions));
    } else {
        line += c.jvmOptions;
    }
    line += Format(" -Dzorvane.previousExitCode=%d", c.previousExitCode);
    line += " -cp ";
    AppendReplaced(line, "%LIB%", c.libdir, c.classpath);
    line += " " + c.jvmArgs;
    line += " -Dzorvane.launcher.exe=\"" + c.exePath + "\"";
    line += " -Dzorvane.launcher.lac=\"" + c.lacPath + "\"";
    line += c.debug ? " -Dzorvane.launcher.debug=true" : " -Dzorvane.launcher.debug=false";
    line += " " + c.mainclass;
    line += " " + c.javaArgs;
    JavaCommandLine out;
    out.length = line.length();
    out.text = line.take();
    return out;
}

}  // namespace launcher
