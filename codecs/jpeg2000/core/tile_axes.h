// The tiles of an image along one direction of the reference grid, as the
// library lays them, and the samples of a component each tile holds: the
// geometry that the encoder's rules and its check after encoding share.
#pragma once

#include <openjpeg.h>

namespace zv::j2k {

int floorLog2(long long v);
long long ceilDiv(long long a, long long b);

// One direction of the image on the reference grid.
struct Axis {
  long long origin;      // image x0 (y0)
  long long end;         // image x1 (y1)
  long long tileOrigin;  // -T
  long long tileSize;    // -t, or from the tile origin to the image's end
  long long step;        // the component's sub-sampling
  int codeBlockExponent;

  long long tiles() const { return ceilDiv(end - tileOrigin, tileSize); }
  // The component's sample range [c0, c1) of tile k along the axis.
  void samplesOf(long long k, long long& c0, long long& c1) const;
};

// The tiles as the library lays them: without -t one tile from the tile
// origin to the image's end.
Axis axisOf(const opj_cparameters_t& p, const opj_image_t& image, const opj_image_comp_t& c, bool horizontal);

// Calls use(c0, c1) with the component's sample range [c0, c1) of each tile
// along the axis; false (at once) when a tile holds no sample.
template <typename Use>
bool forEachTile(const Axis& a, Use&& use) {
  const long long tiles = a.tiles();
  for (long long k = 0; k < tiles; ++k) {
    long long c0 = 0, c1 = 0;
    a.samplesOf(k, c0, c1);
    if (c1 <= c0) return false;
    use(c0, c1);
  }
  return true;
}

// Whether resolution r (0 the lowest) of `resolutions` is empty along the
// axis for the component samples [c0, c1) of a tile.
bool resolutionEmpty(long long c0, long long c1, int resolutions, int r);

}  // namespace zv::j2k
