#include "run_application.h"

#include <windows.h>

#include <ctime>
#include <memory>
#include <string>

#include "core/java_command.h"
#include "core/run_messages.h"
#include "core/run_rules.h"
#include "heap_size.h"
#include "log_file.h"
#include "message_box.h"
#include "owned_handles.h"
#include "start_process.h"
#include "volume_watcher.h"
#include "windows_version.h"

namespace launcher {

namespace {

// The system's text for an error code, in the default language; empty when it has none.
std::string SystemErrorText(DWORD error) {
    char* text = nullptr;
    DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string s = n && text ? std::string(text, n) : std::string();
    if (text) LocalFree(text);
    return s;
}

int64_t SystemSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

int RunApplication(const LauncherPaths& paths, const LauncherConfig& config, bool force32, int previousExitCode) {
    const Flavour flavour = SelectFlavour(config, force32, Is64BitWindows());
    std::string heapOption;
    if (!flavour.is64) ComputeMx(heapOption, config);
    const JavaCommandLine commandLine =
        BuildJavaCommandLine(MakeJavaCommand(flavour, heapOption, previousExitCode, paths, config));

    if (commandLine.fits()) {
        LogMessage("%s", commandLine.text.c_str());
        if (config.debug) ShowNotice(DebugCommandNotice(commandLine.text, flavour.program, config.processdir));
    } else {
        // In place of the line: its length and a bounded prefix.
        LogMessage("%s", CommandLineTooLongText(commandLine.length, kMaxCommandLineLength, commandLine.text).c_str());
    }
    const int64_t start = SystemSeconds();
    LogMessage("%s", kExecutingMainProgram);

    STARTUPINFOA startup;
    InitStartupInfo(&startup);
    ChildProcess child;
    DWORD error = ERROR_FILENAME_EXCED_RANGE;
    if (!commandLine.fits()) {
        // Already logged; a start failure.
    } else if (flavour.program.size() > kMaxProgramPathLength) {
        LogMessage("%s", ProgramPathTooLongText(flavour.program.size(), kMaxProgramPathLength).c_str());
    } else {
        error = StartProcess(flavour.program.c_str(), commandLine.text, true, config.processdir, startup, child);
    }
    const bool started = error == ERROR_SUCCESS;
    if (!started) {
        const std::string text = StartFailureText(flavour.program, SystemErrorText(error));
        LogMessage("%s", text.c_str());
        if (flavour.is64) {
            LogMessage("%s", k64BitFallback);
            return RunApplication(paths, config, true, previousExitCode);
        }
        ShowNotice(StartFailureNotice(text));
        return kStopExitCode;
    }

    std::unique_ptr<VolumeWatcher> watcher;
    if (config.watchfilechanges) watcher = std::make_unique<VolumeWatcher>(paths.exeFolder, child.process.get());
    WaitForSingleObject(child.process.get(), INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(child.process.get(), &exitCode);
    watcher.reset();
    child = ChildProcess();
    const int64_t end = SystemSeconds();

    if (config.debug) ShowNotice(DebugStoppedNotice(static_cast<long>(exitCode)));
    if (IsBootFailure(config.loop, start, end)) {
        LogMessage("%s", BootFailureText().c_str());
        ShowNotice(BootFailureNotice());
        return kStopExitCode;
    }
    LogMessage("Application exited with code: %i\n", static_cast<int>(exitCode));
    return static_cast<int>(exitCode);
}

}  // namespace launcher
