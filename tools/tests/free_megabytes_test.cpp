#include <gtest/gtest.h>

#include <cstdint>

#include "free_megabytes.h"

using zv::tools::FreeMegabytesFromBytes;
using zv::tools::kMaxFreeMegabytes;

namespace {

constexpr std::uint64_t MiB = 1048576;
constexpr std::uint64_t GiB = 1024 * MiB;

struct Case {
    const char* what;
    std::uint64_t availableToCaller, totalFree;
    int expected;
};

// Thresholds count in millions of bytes, results in mebibytes; the caller's
// share comes first, the volume's total free space only below 2,000,000 bytes.
const Case kCases[] = {
    {"10 GiB available", 10 * GiB, 10 * GiB, 10240},
    {"partial mebibytes are dropped", 10 * GiB + MiB - 1, 20 * GiB, 10240},
    {"2,100,000 bytes give 2", 2100000, 5 * GiB, 2},
    {"exactly 2,000,000 bytes is enough and gives 1", 2000000, 5 * GiB, 1},
    {"1,999,999 bytes fall back to the volume", 1999999, 5 * GiB, 5120},
    {"a 1 MB quota on a volume with 5 GiB free", 1000000, 5 * GiB, 5120},
    {"nothing for the caller, volume at the threshold", 0, 2000000, 1},
    {"both under the threshold", 1999999, 1999999, -1},
    {"an empty volume", 0, 0, -1},
    {"caller's share above the volume's total still counts", 3000000, 0, 2},
    {"just under the cap", 2147483646999999ull, 0, static_cast<int>(2147483646999999ull >> 20)},
    {"at the cap", 2147483647000000ull, 0, kMaxFreeMegabytes},
    {"far beyond the cap", UINT64_MAX, UINT64_MAX, kMaxFreeMegabytes},
    {"the volume's total beyond the cap", 1999999, UINT64_MAX, kMaxFreeMegabytes},
    {"the volume's total just under the cap", 0, 2147483646999999ull, static_cast<int>(2147483646999999ull >> 20)},
};

TEST(FreeMegabytes, ThresholdsFallbackAndCap) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, FreeMegabytesFromBytes(c.availableToCaller, c.totalFree));
    }
}

}  // namespace
