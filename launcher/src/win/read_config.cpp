#include "read_config.h"

#include <cstdio>
#include <string>

#include "core/property_file.h"
#include "message_box.h"

namespace launcher {

namespace {

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[8192];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    std::fclose(f);
    return true;
}

}  // namespace

int ReadConfig(const LauncherPaths& paths, LauncherConfig& config) {
    std::string bytes;
    if (!ReadWholeFile(paths.lacPath, bytes)) {
        ShowNotice(ConfigFileMissingNotice(paths.lacPath));
        return kConfigNotFound;
    }
    ConfigOutcome outcome = ParseConfig(paths.lacPath, bytes, config);
    for (const Notice& n : outcome.notices) ShowNotice(n);
    return outcome.result;
}

}  // namespace launcher
