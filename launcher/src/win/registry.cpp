#include "registry.h"

#include <windows.h>

#include "core/jre_search.h"
#include "log_file.h"
#include "owned_handles.h"

namespace launcher {

namespace {

// Value reads hold at most this many bytes, the terminator included.
constexpr DWORD kValueBufferSize = 1024;
// Subkey names hold at most 255 characters.
constexpr DWORD kSubkeyNameSize = 256;

}  // namespace

int RegQueryString(std::string& out, const std::string& keyPath, const std::string& valueName) {
    RegKey key;
    LONG error = RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY,
                               key.receive());
    if (error != ERROR_SUCCESS) {
        LogMessage("Error success");
        LogMessage("%d", static_cast<int>(error));
        if (error == ERROR_ACCESS_DENIED) {
            LogMessage("access denied to open key");
            return kJreAccessDenied;
        }
        LogMessage("Error success - access not denied");
        return kJreNotFound;
    }
    BYTE value[kValueBufferSize];
    DWORD size = sizeof value;
    DWORD type = REG_NONE;
    error = RegQueryValueExA(key.get(), valueName.c_str(), nullptr, &type, value, &size);
    if (error == ERROR_MORE_DATA) {
        LogMessage("RegQueryString(): the value %s of %s is longer than %lu bytes; taken as not found",
                   valueName.c_str(), keyPath.c_str(), static_cast<unsigned long>(kValueBufferSize - 1));
        return kJreNotFound;
    }
    if (error != ERROR_SUCCESS) {
        LogMessage("Error success - query");
        if (error == ERROR_ACCESS_DENIED) return kJreAccessDenied;
        LogMessage("Error success - access not denied - query");
        return kJreNotFound;
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        LogMessage("RegQueryString(): the value %s of %s is not a string; taken as not found", valueName.c_str(),
                   keyPath.c_str());
        return kJreNotFound;
    }
    // The stored bytes need not end in a terminator: the text ends at the first NUL or at the data's end.
    size_t length = 0;
    while (length < size && value[length] != 0) ++length;
    if (length == kValueBufferSize) {
        LogMessage("RegQueryString(): the value %s of %s is longer than %lu bytes; taken as not found",
                   valueName.c_str(), keyPath.c_str(), static_cast<unsigned long>(kValueBufferSize - 1));
        return kJreNotFound;
    }
    out.assign(reinterpret_cast<const char*>(value), length);
    return kJreFound;
}

int RegFindSubKey(std::string& out, const std::string& keyPath, const std::string& pattern) {
    RegKey key;
    LONG error = RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, key.receive());
    if (error != ERROR_SUCCESS) return error == ERROR_ACCESS_DENIED ? kJreAccessDenied : kJreNotFound;
    for (DWORD index = 0;; ++index) {
        char name[kSubkeyNameSize];
        DWORD size = sizeof name;
        error = RegEnumKeyExA(key.get(), index, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (error == ERROR_MORE_DATA) continue;  // a name longer than any version: skipped
        if (error != ERROR_SUCCESS) return kJreNotFound;
        const std::string found(name, size);
        LogMessage("RegEnumKeyEx() found: %s", found.c_str());
        if (SubkeyMatches(found, pattern)) {
            LogMessage("JRE match found!");
            out = found;
            return kJreFound;
        }
    }
}

}  // namespace launcher
