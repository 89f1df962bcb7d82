#include "scripts.h"

#include <windows.h>

#include <cstdio>

#include "core/script_messages.h"
#include "log_file.h"
#include "message_box.h"
#include "owned_handles.h"
#include "start_process.h"

namespace launcher {

void RunScript(const std::string& workingDirectory, const std::string& commandLine) {
    STARTUPINFOA startup;
    InitStartupInfo(&startup);
    ChildProcess child;
    const DWORD error = StartProcess(nullptr, commandLine, true, workingDirectory, startup, child);
    if (error != ERROR_SUCCESS) {
        ShowNotice(ScriptErrorNotice(commandLine, error));
        return;
    }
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
