#include "run_launcher.h"

#include <windows.h>

#include <string>
#include <vector>

#include "core/command_line.h"
#include "core/run_rules.h"
#include "epr_client.h"
#include "jre_check.h"
#include "log_file.h"
#include "read_config.h"
#include "run_application.h"
#include "scripts.h"

namespace launcher {

namespace {

std::string FullPath(const std::string& path) {
    DWORD n = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
    if (path.empty() || n == 0) return path;
    std::vector<char> buf(n);
    DWORD got = GetFullPathNameA(path.c_str(), n, buf.data(), nullptr);
    return got == 0 || got >= n ? path : std::string(buf.data(), got);
}

// The paths are handed on after the launcher has moved to its own folder (to
// the watcher, the scripts and the application's properties), so they must
// not stay relative to the folder it was started in.
void MakePathsAbsolute(LauncherPaths& paths) {
    paths.exePath = FullPath(paths.exePath);
    paths.exeFolder = GetDirectory(paths.exePath);
    paths.lacPath = FullPath(paths.lacPath);
}

}  // namespace

int RunLauncher(LauncherPaths& paths, LauncherConfig& config) {
    if (ReadConfig(paths, config) != 0) return -1;
    MakePathsAbsolute(paths);
    SetCurrentDirectoryA(paths.exeFolder.c_str());
    OpenLog(paths, config);
    if (config.checkPreInstalledJre && !CheckJre(paths, config)) return 0;

    int result = kStopExitCode;
    do {
        if (!IsLogOpen()) OpenLog(paths, config);
        if (config.epr && EprMode(paths, config)) continue;  // handled: nothing runs in this pass
        RunPreScripts(paths, config);
        result = RunApplication(paths, config, false, result);
        RunPostScript(paths, config);
        LogMessage("Exit code = %d", result);
        CloseLog();
    } while (ContinueLoop(config.loop, result));
    return result;
}

}  // namespace launcher
