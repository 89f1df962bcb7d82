#include "start_process.h"

#include <vector>

#include "core/windows_limits.h"

namespace launcher {

DWORD StartProcess(const char* application, const std::string& commandLine, bool inheritHandles,
                   const std::string& workingDirectory, STARTUPINFOA& startup, ChildProcess& child) {
    if (commandLine.size() > kMaxCommandLineLength) return ERROR_FILENAME_EXCED_RANGE;
    std::vector<char> writable(commandLine.begin(), commandLine.end());
    writable.push_back('\0');
    const char* folder = workingDirectory.empty() ? nullptr : workingDirectory.c_str();
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(application, writable.data(), nullptr, nullptr, inheritHandles ? TRUE : FALSE, 0, nullptr,
                        folder, &startup, &info)) {
        const DWORD error = GetLastError();
        return error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE;  // a failure never reads as a start
    }
    child.adopt(info);
    return ERROR_SUCCESS;
}

}  // namespace launcher
