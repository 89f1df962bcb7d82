// The figure freespace prints, computed from the two free-space counts that
// the system reports for a volume. Pure arithmetic: no Windows headers here.
#pragma once

#include <cstdint>

namespace zv::tools {

// Largest figure reported; a volume with more free space prints this.
constexpr int kMaxFreeMegabytes = 2147483647;

// Whole mebibytes free for the caller: the bytes available to the calling
// user (what disk quotas leave), or, when that is under 2,000,000 bytes, the
// volume's total free bytes; -1 when both are under 2,000,000 bytes. The
// thresholds count in millions of bytes, the result in units of 1,048,576
// bytes; a count of 2,147,483,647,000,000 bytes or more gives kMaxFreeMegabytes.
int FreeMegabytesFromBytes(std::uint64_t availableToCaller, std::uint64_t totalFree);

}  // namespace zv::tools
