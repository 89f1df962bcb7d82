// The maximum Java heap of the 32-bit run: chosen from the machine's memory
// and the automx.* properties, then lowered until a trial reservation of the
// heap plus a margin fits in the launcher's address space.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "launcher_records.h"

namespace launcher {

// The margin added to the heap in each trial reservation, and the step by
// which a failed trial lowers the heap.
constexpr uint64_t kHeapTrialMargin = 150000000;
constexpr uint64_t kHeapTrialStep = 1024000;

// The system's memory status, in bytes.
struct MemoryFigures {
    uint64_t totalPhysical = 0;
    uint64_t availablePhysical = 0;
    uint64_t totalVirtual = 0;
    uint64_t availableVirtual = 0;
};

// An automx.* value: leading blanks, an optional sign, then digits up to the
// first other character; no digits give 0. The number is read as a signed
// 32-bit integer (values beyond that range saturate) and then taken as an
// unsigned 32-bit one, so -1 is 4294967295: for automx.max, no cap.
uint64_t ParseHeapSize(const std::string& text);

struct HeapChoice {
    std::string option;            // "-mx<bytes>", or empty: no heap option is passed
    std::vector<std::string> log;  // the entries to log, in order
};

// Tries to reserve the given number of bytes (and releases them at once).
using TryReserve = std::function<bool(uint64_t bytes)>;

// The heap option for config (empty when automx is off). All arithmetic is
// unsigned 64-bit; the heap never goes below automx.min in the trials, and a
// heap of 0 bytes is never passed.
HeapChoice ChooseHeap(const MemoryFigures& memory, const LauncherConfig& config, const TryReserve& tryReserve);

}  // namespace launcher
