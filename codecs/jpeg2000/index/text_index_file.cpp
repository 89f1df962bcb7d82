#include <cstdio>
#include <memory>

#include "text_index.h"

namespace zv::j2k {

int writeTextIndexFile(const CodestreamInfo* info, const std::string& fileName) {
    if (info == nullptr) return 1;
    const std::string text = formatTextIndex(*info);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(fileName.c_str(), "w"), &std::fclose);
    if (!file) {
        std::fprintf(stderr, "failed to open index file [%s] for writing\n", fileName.c_str());
        return 1;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
    if (std::fclose(file.release()) != 0 || !written) {
        std::fprintf(stderr, "writeTextIndexFile(): failed to write [%s]\n", fileName.c_str());
        return 1;
    }
    std::fprintf(stderr, "Generated index file %s\n", fileName.c_str());
    return 0;
}

}  // namespace zv::j2k
