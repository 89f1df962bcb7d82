#include "windows_version.h"

#include <windows.h>

namespace launcher {

bool Is64BitWindows() {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(&version)) return true;

    using NativeInfoFn = void(WINAPI*)(LPSYSTEM_INFO);
    SYSTEM_INFO info = {};
    FARPROC found = GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetNativeSystemInfo");
    if (found)
        reinterpret_cast<NativeInfoFn>(reinterpret_cast<void (*)()>(found))(&info);
    else
        GetSystemInfo(&info);
    return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
           info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64;
}

}  // namespace launcher
