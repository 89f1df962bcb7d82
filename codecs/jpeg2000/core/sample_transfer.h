// Decoded samples to the Java output arrays: clamped to the signed or
// unsigned range of the array's element, packed three to an int for colour.
#pragma once

#include <openjpeg.h>

#include <cstddef>
#include <cstdint>

#include "core/report.h"

namespace zv::j2k {

struct SampleRange {
  int lowest;
  int highest;
};

SampleRange byteRange(bool isSigned);
SampleRange shortRange(bool isSigned);

// Only the first kTraceLimit truncations of a 16-bit transfer are printed.
constexpr int kTraceLimit = 50;

// Component 0's samples into out[0, count), clamped to the byte range.
void transferImage8(const opj_image_comp_t& c, bool isSigned, int8_t* out, size_t count);

// Component 0's samples into out[0, count), clamped to the short range;
// prints the first kTraceLimit truncations. Returns the number of truncations.
long long transferImage16(const opj_image_comp_t& c, bool isSigned, int16_t* out, size_t count, Report& report);

// Components 0, 1, 2 clamped to the byte range, packed with component 0 in
// the lowest byte. A component smaller than component 0 (sub-sampled) gives
// the sample at the matching position; out holds count = w0 x h0 ints.
void transferImage24(const opj_image_t& image, bool isSigned, int32_t* out, size_t count);

}  // namespace zv::j2k
