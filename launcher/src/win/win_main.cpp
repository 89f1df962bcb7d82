// Entry point of launch.exe.
#include <windows.h>
#include <commctrl.h>

#include <exception>
#include <string>

#include "core/command_line.h"
#include "core/run_rules.h"
#include "install_language.h"
#include "launcher_instance.h"
#include "log_file.h"
#include "message_box.h"
#include "run_launcher.h"

namespace launcher {

namespace {

// The "-L" path as given goes to standard output, when the launcher has one.
void EchoLacOption(const std::string& text) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!out || out == INVALID_HANDLE_VALUE || text.empty()) return;
    DWORD written = 0;
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

}  // namespace launcher

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR tail, int) {
    using namespace launcher;
    SetLauncherInstance(instance);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    SelectLanguage();

    try {
        LauncherPaths paths;
        LauncherConfig config;
        CommandLineOutcome parsed = ParseCommandLine(GetCommandLineA(), tail ? tail : "", paths);
        if (parsed.showUsage) {
            ShowUsage();
            return 0;
        }
        EchoLacOption(parsed.lacOption);
        return RunLauncher(paths, config);
    } catch (const std::exception& e) {
        // Nothing is expected to throw; should anything (an allocation) fail, the log says so.
        LogMessage("WinMain(): stopped by an unexpected failure: %s", e.what());
    } catch (...) {
        LogMessage("%s", "WinMain(): stopped by an unexpected failure");
    }
    return kStopExitCode;
}
