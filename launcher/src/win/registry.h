// Reading the Java runtime's registry entries under HKEY_LOCAL_MACHINE.
// Values are read through the 64-bit view; the subkeys of a key are listed in
// the program's own view (for the x86 build on 64-bit Windows, the 32-bit one).
#pragma once

#include <string>

namespace launcher {

// A string value (REG_SZ or REG_EXPAND_SZ, not expanded) of at most 1023
// characters: 1 found, 0 not found (also a value of another type or a longer
// one), 5 access denied. Logs its failures.
int RegQueryString(std::string& out, const std::string& keyPath, const std::string& valueName);

// The first subkey whose name begins with the pattern less its last
// character: 1 found, 0 none or the key cannot be opened, 5 access denied.
int RegFindSubKey(std::string& out, const std::string& keyPath, const std::string& pattern);

}  // namespace launcher
