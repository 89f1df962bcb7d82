#include "scripts.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "core/java_command.h"
#include "core/script_messages.h"
#include "log_file.h"
#include "message_box.h"
#include "owned_handles.h"

namespace launcher {

void RunScript(const std::string& workingDirectory, const std::string& commandLine) {
    STARTUPINFOA startup;
    InitStartupInfo(&startup);
    PROCESS_INFORMATION info = {};
    DWORD error = ERROR_FILENAME_EXCED_RANGE;
    bool started = false;
    if (commandLine.size() <= kMaxCommandLineLength) {
        std::vector<char> writable(commandLine.begin(), commandLine.end());
        writable.push_back('\0');
        const char* folder = workingDirectory.empty() ? nullptr : workingDirectory.c_str();
        started = CreateProcessA(nullptr, writable.data(), nullptr, nullptr, TRUE, 0, nullptr, folder, &startup,
                                 &info) != 0;
        if (!started) error = GetLastError();
    }
    if (!started) {
        ShowNotice(ScriptErrorNotice(commandLine, error));
        return;
    }
    ChildProcess child;
    child.adopt(info);
    WaitForSingleObject(child.process.get(), INFINITE);
}

void RunAutoPreScript(const LauncherPaths& paths) {
    const std::string path = paths.exeFolder + kAutoPreScriptName;
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return;
    std::fclose(f);
    LogMessage("%s", kExecutingAutoPreScript);
    RunScript(paths.exeFolder, kAutoPreScriptName);
}

void RunPreScripts(const LauncherPaths& paths, const LauncherConfig& config) {
    RunAutoPreScript(paths);
    if (config.preScript.empty()) return;
    LogMessage("%s", kExecutingPreScript);
    RunScript("", config.preScript);
}

void RunPostScript(const LauncherPaths&, const LauncherConfig& config) {
    if (config.postScript.empty()) return;
    LogMessage("%s", kExecutingPostScript);
    RunScript("", config.postScript);
}

}  // namespace launcher
