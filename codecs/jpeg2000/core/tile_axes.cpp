#include "core/tile_axes.h"

#include <algorithm>

namespace zv::j2k {

int floorLog2(long long v) {
  int n = 0;
  while (v > 1) {
    v >>= 1;
    ++n;
  }
  return n;
}

long long ceilDiv(long long a, long long b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

void Axis::samplesOf(long long k, long long& c0, long long& c1) const {
  const long long from = std::max(tileOrigin + k * tileSize, origin);
  const long long to = std::min(tileOrigin + (k + 1) * tileSize, end);
  c0 = ceilDiv(from, step);
  c1 = ceilDiv(to, step);
}

Axis axisOf(const opj_cparameters_t& p, const opj_image_t& image, const opj_image_comp_t& c, bool horizontal) {
  if (horizontal) {
    const long long tile = p.tile_size_on ? p.cp_tdx : static_cast<long long>(image.x1) - p.cp_tx0;
    return {image.x0, image.x1, p.cp_tx0, tile, c.dx, floorLog2(p.cblockw_init)};
  }
  const long long tile = p.tile_size_on ? p.cp_tdy : static_cast<long long>(image.y1) - p.cp_ty0;
  return {image.y0, image.y1, p.cp_ty0, tile, c.dy, floorLog2(p.cblockh_init)};
}

bool resolutionEmpty(long long c0, long long c1, int resolutions, int r) {
  const long long level = resolutions - 1 - r;
  return ceilDiv(c1, 1LL << level) <= ceilDiv(c0, 1LL << level);
}

}  // namespace zv::j2k
