// Whether a failed process start is made again. Wine on a busy machine now
// and then loses a new process while it is still starting, before any of its
// code has run, and CreateProcess reports ERROR_INTERNAL_ERROR. Such a start
// is safe to repeat (the program never ran) and the error names nothing the
// caller could correct, so it is made again a few times, each loss logged;
// every other error is returned at once.
#pragma once

#include <cstdint>
#include <string>

namespace launcher {

// ERROR_INTERNAL_ERROR (checked against <windows.h> where it is included).
constexpr uint32_t kErrorInternalError = 1359;

// Starts made in all before a lost one counts as a failure.
constexpr int kStartAttempts = 5;

struct FailedStart {
    bool again = false;    // start it again
    uint32_t pauseMs = 0;  // after this pause
    std::string entry;     // the log entry; empty when the start was not lost
};

// What follows when start number attempt (from 1) of program failed with error.
FailedStart JudgeFailedStart(const std::string& program, uint32_t error, int attempt);

}  // namespace launcher
