#include "start_process.h"

#include <vector>

#include "core/start_retry.h"
#include "core/windows_limits.h"
#include "log_file.h"

namespace launcher {

static_assert(kErrorInternalError == ERROR_INTERNAL_ERROR, "the core's error code is the system's");

DWORD StartProcess(const char* application, const std::string& commandLine, bool inheritHandles,
                   const std::string& workingDirectory, STARTUPINFOA& startup, ChildProcess& child) {
    if (commandLine.size() > kMaxCommandLineLength) return ERROR_FILENAME_EXCED_RANGE;
    std::vector<char> writable(commandLine.begin(), commandLine.end());
    writable.push_back('\0');
    const char* folder = workingDirectory.empty() ? nullptr : workingDirectory.c_str();
    PROCESS_INFORMATION info = {};
    for (int attempt = 1;; ++attempt) {
        if (CreateProcessA(application, writable.data(), nullptr, nullptr, inheritHandles ? TRUE : FALSE, 0, nullptr,
                           folder, &startup, &info))
            break;
        const DWORD error = GetLastError();
        const FailedStart next = JudgeFailedStart(application ? application : commandLine, error, attempt);
        if (!next.entry.empty()) LogMessage("%s", next.entry.c_str());
        if (!next.again) return error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE;  // a failure never reads as a start
        Sleep(next.pauseMs);
        writable.assign(commandLine.begin(), commandLine.end());  // CreateProcessA may have written into it
        writable.push_back('\0');
    }
    child.adopt(info);
    return ERROR_SUCCESS;
}

}  // namespace launcher
