// The rules of the run loop and of the volume watcher.
#pragma once

#include <cstdint>
#include <string>

namespace launcher {

// The result of a run that did not start or did not boot, the previous exit
// code of the first run, and the result of a request handled without a run.
constexpr int kStopExitCode = 8000;

// A run in loop mode that ends sooner than this after its start did not boot.
constexpr int kBootSeconds = 5;

// Another run follows while loop is on and the result, taken as an unsigned
// number, is below 8000: so 8000 and above and every negative code end it.
bool ContinueLoop(bool loop, int result);

// Start and end in whole seconds of the system clock; a clock that went back counts as short.
bool IsBootFailure(bool loop, int64_t startSeconds, int64_t endSeconds);

// The root a watcher tests for a folder "X:\...": "X:\"; empty for any other folder.
std::string VolumeRoot(const std::string& folder);

}  // namespace launcher
