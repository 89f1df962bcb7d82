#include "option_filters.h"

namespace launcher {

void AppendReplaced(BoundedText& out, const std::string& pattern, const std::string& replacement,
                    const std::string& source) {
    if (pattern.empty()) return out.append(source);
    size_t pos = 0;
    for (size_t hit; (hit = source.find(pattern, pos)) != std::string::npos; pos = hit + pattern.size()) {
        out.append(source.data() + pos, hit - pos);
        out.append(replacement);
    }
    out.append(source.data() + pos, source.size() - pos);
}

std::string ReplaceAll(const std::string& pattern, const std::string& replacement, const std::string& source) {
    BoundedText out(std::string().max_size());
    AppendReplaced(out, pattern, replacement, source);
    return out.take();
}

std::string RemoveOption(const std::string& pattern, const std::string& source) {
    if (pattern.empty()) return source;
    std::string out;
    size_t pos = 0;
    for (size_t hit; pos < source.size() && (hit = source.find(pattern, pos)) != std::string::npos;) {
        out.append(source, pos, hit - pos);
        size_t space = source.find(' ', hit + pattern.size());
        pos = space == std::string::npos ? source.size() : space;
    }
    out.append(source, pos, std::string::npos);
    return out;
}

}  // namespace launcher
