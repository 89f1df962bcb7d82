// shellopen <document, folder or address>: asks the shell to open the whole
// argument text (quotes included) with the program associated with it, and
// shows a warning box when the shell refuses. The text goes to the shell as
// the one thing to open, never through a command interpreter. Exit code 0.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include "open_error_text.h"

namespace {

int ShellOpenMain(const char* target) {
    // Shell extensions that an association may go through need COM.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const HINSTANCE result = ShellExecuteA(nullptr, nullptr, target, nullptr, nullptr, SW_SHOWNORMAL);
    if (reinterpret_cast<INT_PTR>(result) <= 32) {
        char message[zv::tools::kOpenErrorBufferSize];
        zv::tools::FormatOpenError(message, target);
        MessageBoxA(nullptr, message, "ShellExecute", MB_OK | MB_ICONWARNING);
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return 0;
}

}  // namespace

// The C run time hands over the command line without the program name and the
// blanks after it.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR argumentText, int) { return ShellOpenMain(argumentText); }
