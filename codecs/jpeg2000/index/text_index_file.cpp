#include <cstdio>

#include "text_index.h"

namespace zv::j2k {

TextIndexResult writeTextIndexFile(const CodestreamInfo* info, const std::string& fileName) {
    if (info == nullptr) return TextIndexResult::kNoInformation;
    const std::string text = formatTextIndex(*info);
    std::FILE* file = std::fopen(fileName.c_str(), "w");
    if (!file) return TextIndexResult::kOpenFailed;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const bool closed = std::fclose(file) == 0;
    return written && closed ? TextIndexResult::kOk : TextIndexResult::kWriteFailed;
}

}  // namespace zv::j2k
