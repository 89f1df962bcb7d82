#include "registry_value.h"

#include "text_format.h"

namespace launcher {

RegistryValueText JudgeRegistryValue(const RegistryValueRead& read) {
    RegistryValueText out;
    const char* name = read.valueName.c_str();
    const char* key = read.keyPath.c_str();
    if (read.moreData) {
        out.entry = Format("RegQueryString(): the value %s of %s is longer than %lu bytes; taken as not found", name,
                           key, static_cast<unsigned long>(kRegistryValueBufferSize - 1));
        return out;
    }
    if (!read.isString) {
        out.entry = Format("RegQueryString(): the value %s of %s is not a string; taken as not found", name, key);
        return out;
    }
    // The stored bytes need not end in a terminator: the text ends at the first NUL or at the data's end.
    size_t length = 0;
    while (length < read.size && read.data[length] != 0) ++length;
    if (length >= kRegistryValueBufferSize) {
        out.entry = Format(
            "RegQueryString(): the value %s of %s fills all %lu bytes without a terminator; taken as "
            "not found",
            name, key, static_cast<unsigned long>(kRegistryValueBufferSize));
        return out;
    }
    out.found = true;
    out.text.assign(reinterpret_cast<const char*>(read.data), length);
    return out;
}

}  // namespace launcher
