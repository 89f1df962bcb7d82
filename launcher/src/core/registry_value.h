// The text of a registry value as the runtime search reads it: the bytes the
// system returned into a buffer of fixed size, judged without the registry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace launcher {

// Value reads hold at most this many bytes, the terminator included.
constexpr size_t kRegistryValueBufferSize = 1024;

struct RegistryValueRead {
    std::string keyPath, valueName;
    bool moreData = false;  // the value did not fit the buffer
    bool isString = true;   // REG_SZ or REG_EXPAND_SZ
    const uint8_t* data = nullptr;
    size_t size = 0;  // the bytes returned, at most kRegistryValueBufferSize
};

struct RegistryValueText {
    bool found = false;
    std::string text;   // with found: up to the first NUL or the data's end
    std::string entry;  // without found: the log entry that says why
};

// A value that fills the whole buffer without a terminator is taken as not
// found, as is one that did not fit or is not a string.
RegistryValueText JudgeRegistryValue(const RegistryValueRead& read);

}  // namespace launcher
