#include "start_retry.h"

#include "text_format.h"

namespace launcher {

FailedStart JudgeFailedStart(const std::string& program, uint32_t error, int attempt) {
    FailedStart out;
    if (error != kErrorInternalError) return out;
    if (attempt < kStartAttempts) {
        out.again = true;
        out.pauseMs = 50u * static_cast<uint32_t>(attempt);
        out.entry = Format(
            "StartProcess(): the start of [%s] was lost before it ran (error %u, attempt %d of %d); "
            "it is made again in %u ms",
            program.c_str(), error, attempt, kStartAttempts, out.pauseMs);
    } else {
        out.entry = Format(
            "StartProcess(): the start of [%s] was lost before it ran (error %u, attempt %d of %d); "
            "it is not made again",
            program.c_str(), error, attempt, kStartAttempts);
    }
    return out;
}

}  // namespace launcher
