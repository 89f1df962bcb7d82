#include "core/sample_transfer.h"

#include <algorithm>

namespace zv::j2k {

SampleRange byteRange(bool isSigned) { return isSigned ? SampleRange{-128, 127} : SampleRange{0, 255}; }
SampleRange shortRange(bool isSigned) { return isSigned ? SampleRange{-32768, 32767} : SampleRange{0, 65535}; }

void transferImage8(const opj_image_comp_t& c, bool isSigned, int8_t* out, size_t count) {
  const SampleRange r = byteRange(isSigned);
  for (size_t i = 0; i < count; ++i) {
    const int v = std::clamp(static_cast<int>(c.data[i]), r.lowest, r.highest);
    out[i] = static_cast<int8_t>(static_cast<uint8_t>(v & 0xff));
  }
}

long long transferImage16(const opj_image_comp_t& c, bool isSigned, int16_t* out, size_t count, Report& report) {
  const SampleRange r = shortRange(isSigned);
  long long truncated = 0;
  for (size_t i = 0; i < count; ++i) {
    int v = c.data[i];
    if (v < r.lowest) {
      if (truncated++ < kTraceLimit) report.printOut("C: value %d truncated to min value %d\n", v, r.lowest);
      v = r.lowest;
    } else if (v > r.highest) {
      if (truncated++ < kTraceLimit) report.printOut("C: value %d truncated to max value %d\n", v, r.highest);
      v = r.highest;
    }
    out[i] = static_cast<int16_t>(static_cast<uint16_t>(v & 0xffff));
  }
  return truncated;
}

void transferImage24(const opj_image_t& image, bool isSigned, int32_t* out, size_t count) {
  const SampleRange r = byteRange(isSigned);
  const opj_image_comp_t& c0 = image.comps[0];
  const size_t w0 = c0.w, h0 = c0.h;
  for (int k = 0; k < 3; ++k) {
    const opj_image_comp_t& c = image.comps[k];
    const bool same = c.w == c0.w && c.h == c0.h;
    const bool empty = c.data == nullptr || c.w == 0 || c.h == 0;
    const int shift = 8 * k;
    for (size_t i = 0; i < count; ++i) {
      if (empty) {
        if (k == 0) out[i] = 0;
        continue;
      }
      size_t at = i;
      if (!same) {
        // Nearest sample of a component of another size.
        const size_t x = i % w0, y = i / w0;
        at = (y * c.h / h0) * c.w + x * c.w / w0;
      }
      const int v = std::clamp(static_cast<int>(c.data[at]), r.lowest, r.highest);
      const uint32_t byte = static_cast<uint32_t>(v) & 0xffu;
      const uint32_t prior = k == 0 ? 0u : static_cast<uint32_t>(out[i]);
      out[i] = static_cast<int32_t>(prior | (byte << shift));
    }
  }
}

}  // namespace zv::j2k
