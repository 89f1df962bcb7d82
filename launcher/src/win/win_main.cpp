// Entry point of launch.exe.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "core/command_line.h"
#include "install_language.h"
#include "launcher_instance.h"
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

    LauncherPaths paths;
    LauncherConfig config;
    CommandLineOutcome parsed = ParseCommandLine(GetCommandLineA(), tail ? tail : "", paths);
    if (parsed.showUsage) {
        ShowUsage();
        return 0;
    }
    EchoLacOption(parsed.lacOption);
    return RunLauncher(paths, config);
}
