// Shared constants, result codes and the float-to-int rule of the
// multi-resolution codec core.
#pragma once

#include <cmath>
#include <cstdint>

namespace zv::multires {

// Result of a codec call, as returned to Java by compress() and decompress().
enum Result : int32_t {
    kOk = 0,
    // decompress: nothing to decode ("counter" -1), input ran out, the stream
    // is corrupt, or its header holds values the codec cannot have written.
    kInputExhausted = 1,
    // An array is missing or too short, an index or size is out of range,
    // or "quantif" is below 1. Nothing was written.
    kInvalidArgument = 2,
    // compress: a pixel magnitude the float pipeline cannot carry exactly.
    kValueOutOfRange = 3,
    kOutOfMemory = 4,
    kInternalError = 5,
};

// Largest image side: the lowest band's block position is counted in 16 bits.
constexpr int32_t kMaxSide = 32760;
// Pixels beyond this magnitude are not exact as floats.
constexpr int32_t kMaxPixelMagnitude = 1 << 24;
constexpr int kLevels = 3;

// Every float-to-int conversion of the codec: truncation toward zero to a
// 64-bit integer of which the low 32 bits are kept; infinities and NaN give 0.
// A float of magnitude 2^63 or more has no bits below 2^32 either, so it gives 0.
inline int32_t toCodecInt(double x) {
    if (!std::isfinite(x) || std::fabs(x) >= 9223372036854775808.0) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(x))));
}

// floor(x), exactly as std::floor (sign of zero, infinities and NaN
// included), without a library call on a plain SSE2 target and without a
// branch on the sign. The result always has x's sign, so copysign restores
// -0 for x = -0.
inline double floorExact(double x) {
    if (!(std::fabs(x) < 4503599627370496.0)) return x;  // 2^52 and above are whole; NaN stays NaN
    int64_t i = static_cast<int64_t>(x);
    i -= static_cast<int64_t>(static_cast<double>(i) > x);
    return std::copysign(static_cast<double>(i), x);
}

// Side of the square working picture: each side rounded up to a multiple of 8.
inline int64_t paddedSide(int64_t width, int64_t height) {
    const int64_t w = (width + 7) / 8 * 8;
    const int64_t h = (height + 7) / 8 * 8;
    return w > h ? w : h;
}

}  // namespace zv::multires
