#include "install_dialog.h"

#include <commctrl.h>

#include <string>

#include "core/install_texts.h"
#include "core/jre_dialogue.h"
#include "install_language.h"
#include "launcher_instance.h"
#include "log_file.h"
#include "message_box.h"
#include "owned_handles.h"
#include "resource_ids.h"
#include "start_process.h"

namespace launcher {

namespace {

// How often the progress bar moves while the installer runs.
constexpr DWORD kProgressTickMs = 500;

// Dispatches what waits in the queue; a quit message is taken, not dispatched.
void PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) return;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

struct WindowOwner {
    HWND window = nullptr;
    ~WindowOwner() {
        if (window) DestroyWindow(window);
    }
};

}  // namespace

INT_PTR CALLBACK InstallDialogProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message != WM_INITDIALOG) return FALSE;
    SetWindowTextA(dialog, GetText(kTextDialogTitle));
    SetDlgItemTextA(dialog, IDC_INSTALL_TEXT, GetText(kTextDialogText));
    SendDlgItemMessageA(dialog, IDC_INSTALL_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    return TRUE;
}

bool InstallJre(const LauncherPaths& paths, const LauncherConfig& config) {
    for (const std::string* text : {&paths.exePath, &paths.exeFolder, &paths.javaArgs, &paths.lacPath, &paths.jvmArgs})
        LogMessage("%s", text->c_str());

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    ChildProcess installer;
    const DWORD error = StartProcess(nullptr, config.jreInstallBundle, false, config.processdir, startup, installer);
    if (error != ERROR_SUCCESS) {
        ShowNotice(InstallerStartFailureNotice(error));
        return false;
    }

    WindowOwner dialog;
    dialog.window =
        CreateDialogParamA(LauncherInstance(), MAKEINTRESOURCEA(IDD_INSTALL_PROGRESS), nullptr, InstallDialogProc, 0);
    if (dialog.window) {
        ShowWindow(dialog.window, SW_SHOW);
        UpdateWindow(dialog.window);
    }
    int position = 0;
    for (;;) {
        PumpMessages();
        HANDLE process = installer.process.get();
        const DWORD r = MsgWaitForMultipleObjects(1, &process, FALSE, kProgressTickMs, QS_ALLINPUT);
        if (r == WAIT_TIMEOUT) {
            position = position >= 100 ? 0 : position + 1;
            if (dialog.window) SendDlgItemMessageA(dialog.window, IDC_INSTALL_PROGRESS, PBM_SETPOS, position, 0);
        } else if (r != WAIT_OBJECT_0 + 1) {
            break;  // the installer ended, or the wait failed
        }
    }
    return true;
}

}  // namespace launcher
