#include "run_rules.h"

namespace launcher {

bool ContinueLoop(bool loop, int result) {
    return loop && static_cast<uint32_t>(result) < static_cast<uint32_t>(kStopExitCode);
}

bool IsBootFailure(bool loop, int64_t startSeconds, int64_t endSeconds) {
    return loop && endSeconds - startSeconds < kBootSeconds;
}

std::string VolumeRoot(const std::string& folder) {
    if (folder.size() >= 3 && folder[1] == ':' && folder[2] == '\\') return folder.substr(0, 3);
    return std::string();
}

}  // namespace launcher
