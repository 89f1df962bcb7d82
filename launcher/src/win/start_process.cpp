#include "start_process.h"

#include <vector>

#include "core/windows_limits.h"

namespace launcher {

namespace {
constexpr int kStartAttempts = 5;
}  // namespace

DWORD StartProcess(const char* application, const std::string& commandLine, bool inheritHandles,
                   const std::string& workingDirectory, STARTUPINFOA& startup, ChildProcess& child) {
    if (commandLine.size() > kMaxCommandLineLength) return ERROR_FILENAME_EXCED_RANGE;
    std::vector<char> writable(commandLine.begin(), commandLine.end());
    writable.push_back('\0');
    const char* folder = workingDirectory.empty() ? nullptr : workingDirectory.c_str();
    PROCESS_INFORMATION info = {};
    // Wine on a busy machine now and then loses a new process while it is
    // still starting, before any of its code has run, and reports
    // ERROR_INTERNAL_ERROR; such a start is made again, a few times. The
    // error names nothing the caller could correct, and a start that never
    // ran is safe to repeat; every other error is returned at once.
    for (int attempt = 1;; ++attempt) {
        if (CreateProcessA(application, writable.data(), nullptr, nullptr, inheritHandles ? TRUE : FALSE, 0, nullptr,
                           folder, &startup, &info))
            break;
        const DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || attempt >= kStartAttempts)
            return error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE;  // a failure never reads as a start
        Sleep(50 * attempt);
        writable.assign(commandLine.begin(), commandLine.end());  // CreateProcessA may have written into it
        writable.push_back('\0');
    }
    child.adopt(info);
    return ERROR_SUCCESS;
}

}  // namespace launcher
