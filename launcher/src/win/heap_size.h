// The maximum Java heap of the 32-bit run, from this machine's memory.
#pragma once

#include <string>

#include "core/launcher_records.h"

namespace launcher {

// Fills out with the heap option ("-mx<bytes>"), or empties it when none is to
// be passed; logs the choice and its inputs.
void ComputeMx(std::string& out, const LauncherConfig& config);

}  // namespace launcher
