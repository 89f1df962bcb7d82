#include "registry.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "core/jre_search.h"
#include "core/registry_value.h"
#include "log_file.h"
#include "owned_handles.h"

namespace launcher {

namespace {

// Subkey names hold at most 255 characters.
constexpr DWORD kSubkeyNameSize = 256;

}  // namespace

int RegQueryString(std::string& out, const std::string& keyPath, const std::string& valueName) {
    RegKey key;
    LONG error =
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.receive());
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
    uint8_t value[kRegistryValueBufferSize];
    DWORD size = sizeof value;
    DWORD type = REG_NONE;
    error = RegQueryValueExA(key.get(), valueName.c_str(), nullptr, &type, value, &size);
    if (error != ERROR_SUCCESS && error != ERROR_MORE_DATA) {
        LogMessage("Error success - query");
        if (error == ERROR_ACCESS_DENIED) return kJreAccessDenied;
        LogMessage("Error success - access not denied - query");
        return kJreNotFound;
    }
    RegistryValueRead read;
    read.keyPath = keyPath;
    read.valueName = valueName;
    read.moreData = error == ERROR_MORE_DATA;
    read.isString = type == REG_SZ || type == REG_EXPAND_SZ;
    read.data = value;
    read.size = read.moreData ? 0 : std::min<size_t>(size, sizeof value);
    const RegistryValueText judged = JudgeRegistryValue(read);
    if (!judged.found) {
        LogMessage("%s", judged.entry.c_str());
        return kJreNotFound;
    }
    out = judged.text;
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
