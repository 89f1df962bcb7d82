#include "log_file.h"

#include <cstdarg>
#include <string>

#include "core/log_format.h"
#include "core/run_messages.h"

namespace launcher {

namespace {

HANDLE logHandle = nullptr;  // null: no log is open

void Write(const std::string& bytes) {
    DWORD written = 0;
    WriteFile(logHandle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace

void OpenLog(const LauncherPaths&, const LauncherConfig& config) {
    if (config.log.empty() || logHandle) return;
    const std::string backup = BackupLogName(config.log);
    DeleteFileA(backup.c_str());
    MoveFileExA(config.log.c_str(), backup.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED);

    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE h = CreateFileA(config.log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    logHandle = h;
    LogMessage("%s", kStartedEntry);
}

void CloseLog() {
    if (!logHandle) return;
    LogMessage("%s", kExitedNormallyEntry);
    CloseHandle(logHandle);
    logHandle = nullptr;
}

bool IsLogOpen() { return logHandle != nullptr; }

void LogMessage(const char* format, ...) {
    if (!logHandle) return;
    va_list args;
    va_start(args, format);
    std::string line = FormatLogLine(FormatV(format, args));
    va_end(args);
    SYSTEMTIME st;
    GetLocalTime(&st);
    Write(FormatTimeStamp({st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds}));
    Write(line);
}

void InitStartupInfo(STARTUPINFOA* info) {
    ZeroMemory(info, sizeof *info);
    info->cb = sizeof *info;
    info->dwFlags = STARTF_USESTDHANDLES;
    info->hStdInput = nullptr;
    info->hStdOutput = logHandle;
    info->hStdError = logHandle;
}

}  // namespace launcher
