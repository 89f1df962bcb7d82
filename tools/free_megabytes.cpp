#include "free_megabytes.h"

namespace zv::tools {

namespace {

// The figure for one byte count, or 0 when the count is under 2,000,000 bytes.
int megabytesOrZero(std::uint64_t bytes) {
    const std::uint64_t millions = bytes / 1000000u;
    if (millions >= static_cast<std::uint64_t>(kMaxFreeMegabytes)) return kMaxFreeMegabytes;
    if (millions > 1) return static_cast<int>(bytes >> 20);
    return 0;
}

}  // namespace

int FreeMegabytesFromBytes(std::uint64_t availableToCaller, std::uint64_t totalFree) {
    if (int mb = megabytesOrZero(availableToCaller)) return mb;
    if (int mb = megabytesOrZero(totalFree)) return mb;
    return -1;
}

}  // namespace zv::tools
