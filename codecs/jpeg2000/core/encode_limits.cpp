#include "core/encode_limits.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "core/report.h"

namespace zv::j2k {

namespace {

constexpr long long kNone = std::numeric_limits<long long>::max();

int floorLog2(long long v) {
  int n = 0;
  while (v > 1) {
    v >>= 1;
    ++n;
  }
  return n;
}

long long ceilDiv(long long a, long long b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

// One direction of the image on the reference grid.
struct Axis {
  long long origin;      // image x0 (y0)
  long long end;         // image x1 (y1)
  long long tileOrigin;  // -T
  long long tileSize;    // -t, or the whole image
  long long step;        // the component's sub-sampling
  int codeBlockExponent;
};

// Calls use(c0, c1) with the component's sample range [c0, c1) of each tile
// along the axis; false (at once) when a tile holds no sample.
template <typename Use>
bool forEachTile(const Axis& a, Use&& use) {
  const long long tiles = ceilDiv(a.end - a.tileOrigin, a.tileSize);
  for (long long k = 0; k < tiles; ++k) {
    const long long from = std::max(a.tileOrigin + k * a.tileSize, a.origin);
    const long long to = std::min(a.tileOrigin + (k + 1) * a.tileSize, a.end);
    const long long c0 = ceilDiv(from, a.step), c1 = ceilDiv(to, a.step);
    if (c1 <= c0) return false;
    use(c0, c1);
  }
  return true;
}

// The shortest code-block side, per resolution and band kind (0 low-pass,
// 1 high-pass), over every tile along the axis; kNone where no tile has such
// a band. Returns false when some tile holds no sample.
bool shortestSides(const Axis& a, const opj_cparameters_t& p, bool horizontal,
                   std::vector<std::array<long long, 2>>& shortest) {
  const int resolutions = p.numresolution;
  shortest.assign(static_cast<size_t>(resolutions), {kNone, kNone});
  return forEachTile(a, [&](long long c0, long long c1) {
    for (int r = 0; r < resolutions; ++r) {
      const PrecinctExponents pp = precinctExponents(p, r);
      const int precinct = (horizontal ? pp.x : pp.y) - (r > 0 ? 1 : 0);
      const int e = std::max(0, std::min(a.codeBlockExponent, precinct));
      const long long grid = 1LL << e;
      const int level = r == 0 ? resolutions - 1 : resolutions - r;
      for (int kind = 0; kind < (r == 0 ? 1 : 2); ++kind) {
        const long long shift = kind == 1 ? (1LL << (level - 1)) : 0;
        const long long u = ceilDiv(c0 - shift, 1LL << level), v = ceilDiv(c1 - shift, 1LL << level);
        if (v <= u) continue;
        const long long firstEnd = (u / grid + 1) * grid;
        long long side = v - u;
        if (firstEnd < v) {
          side = std::min(firstEnd - u, v - ((v - 1) / grid) * grid);
          if (firstEnd + grid < v) side = std::min(side, grid);
        }
        long long& s = shortest[static_cast<size_t>(r)][static_cast<size_t>(kind)];
        s = std::min(s, side);
      }
    }
  });
}

// Per resolution above the lowest: whether some tile's resolution is empty
// along the axis ([0]) and whether some tile's is not ([1]).
std::vector<std::array<bool, 2>> emptyResolutions(const Axis& a, int resolutions) {
  std::vector<std::array<bool, 2>> seen(static_cast<size_t>(resolutions), {false, false});
  forEachTile(a, [&](long long c0, long long c1) {
    for (int r = 1; r < resolutions; ++r) {
      const long long level = resolutions - 1 - r;
      const bool empty = ceilDiv(c1, 1LL << level) <= ceilDiv(c0, 1LL << level);
      seen[static_cast<size_t>(r)][empty ? 0 : 1] = true;
    }
  });
  return seen;
}

Axis axisOf(const opj_cparameters_t& p, const opj_image_t& image, const opj_image_comp_t& c, bool horizontal) {
  if (horizontal) {
    const long long tile = p.tile_size_on ? p.cp_tdx : static_cast<long long>(image.x1) - p.cp_tx0;
    return {image.x0, image.x1, p.cp_tx0, tile, c.dx, floorLog2(p.cblockw_init)};
  }
  const long long tile = p.tile_size_on ? p.cp_tdy : static_cast<long long>(image.y1) - p.cp_ty0;
  return {image.y0, image.y1, p.cp_ty0, tile, c.dy, floorLog2(p.cblockh_init)};
}

long long product(long long a, long long b) { return a == kNone || b == kNone ? kNone : a * b; }

}  // namespace

PrecinctExponents precinctExponents(const opj_cparameters_t& p, int resolution) {
  if (!(p.csty & 0x01) || p.res_spec < 1) return {15, 15};
  const int fromTop = p.numresolution - 1 - resolution;
  const int last = std::min(p.res_spec, OPJ_J2K_MAXRLVLS) - 1;
  auto exponent = [&](const int* sizes) {
    const long long size = fromTop <= last ? sizes[fromTop] : (static_cast<long long>(sizes[last]) >> (fromTop - last));
    return size < 1 ? 1 : floorLog2(size);
  };
  return {exponent(p.prcw_init), exponent(p.prch_init)};
}

void fitTilesToImage(opj_cparameters_t& p, const opj_image_t& image) {
  if (!p.tile_size_on) {
    p.cp_tx0 = static_cast<int>(image.x0);
    p.cp_ty0 = static_cast<int>(image.y0);
    return;
  }
  if (p.cp_tdx < 1 || p.cp_tdy < 1) return;
  p.cp_tx0 += static_cast<int>((static_cast<long long>(image.x0) - p.cp_tx0) / p.cp_tdx * p.cp_tdx);
  p.cp_ty0 += static_cast<int>((static_cast<long long>(image.y0) - p.cp_ty0) / p.cp_tdy * p.cp_tdy);
  const long long width = static_cast<long long>(image.x1) - p.cp_tx0;
  const long long height = static_cast<long long>(image.y1) - p.cp_ty0;
  if (width > 0 && p.cp_tdx > width) p.cp_tdx = static_cast<int>(width);
  if (height > 0 && p.cp_tdy > height) p.cp_tdy = static_cast<int>(height);
}

long long smallestCodeBlock(const opj_cparameters_t& p, const opj_image_t& image) {
  long long smallest = kNone;
  for (OPJ_UINT32 k = 0; k < image.numcomps; ++k) {
    const opj_image_comp_t& c = image.comps[k];
    const Axis x = axisOf(p, image, c, true);
    const Axis y = axisOf(p, image, c, false);
    if (x.tileSize < 1 || y.tileSize < 1 || x.step < 1 || y.step < 1) return 0;
    std::vector<std::array<long long, 2>> sx, sy;
    if (!shortestSides(x, p, true, sx) || !shortestSides(y, p, false, sy)) return 0;
    for (size_t r = 0; r < sx.size(); ++r) {
      if (r == 0) {
        smallest = std::min(smallest, product(sx[0][0], sy[0][0]));
      } else {
        smallest =
            std::min({smallest, product(sx[r][1], sy[r][0]), product(sx[r][0], sy[r][1]), product(sx[r][1], sy[r][1])});
      }
    }
  }
  return smallest;
}

std::string encodingLimitBreach(const opj_cparameters_t& p, const opj_image_t& image) {
  if (p.roi_compno >= static_cast<int>(image.numcomps)) {
    return formatText("runEncoder(): the region of interest names component %d; the image has %u\n", p.roi_compno,
                      image.numcomps);
  }
  // Tile parts split by anything but a progression letter: the library
  // never sets where to split, and asserts while writing packet headers
  // (-TP x -r 2,1,1,5,3 on colour).
  if (p.tp_on && p.tp_flag != 'R' && p.tp_flag != 'L' && p.tp_flag != 'C') {
    return formatText("runEncoder(): tile parts (-TP) are split by R, L or C; not by character %d\n",
                      static_cast<int>(static_cast<unsigned char>(p.tp_flag)));
  }
  // Sizes the library handles itself, with its own error text.
  if (p.numresolution < 1 || p.numresolution > OPJ_J2K_MAXRLVLS || p.cblockw_init < 1 || p.cblockh_init < 1) return {};
  for (int r = 1; r < p.numresolution; ++r) {
    const PrecinctExponents e = precinctExponents(p, r);
    if (e.x < 1 || e.y < 1) {
      return formatText(
          "runEncoder(): the precincts (-c) of resolution %d come to one sample across; above the lowest "
          "resolution they need 2 x 2 at least\n",
          r);
    }
  }
  // What the tiles left outside the image by fitTilesToImage costs.
  const long long tileWidth = p.tile_size_on ? p.cp_tdx : static_cast<long long>(image.x1) - p.cp_tx0;
  const long long tileHeight = p.tile_size_on ? p.cp_tdy : static_cast<long long>(image.y1) - p.cp_ty0;
  const long long area = (static_cast<long long>(image.x1) - image.x0) * (static_cast<long long>(image.y1) - image.y0);
  if (tileWidth * tileHeight > std::max(4 * area, 1LL << 24)) {
    return formatText(
        "runEncoder(): tiles of %lld x %lld (-t, -T, -d) reach far beyond the image of %u x %u on the reference "
        "grid; the library would size its buffers by them\n",
        tileWidth, tileHeight, image.x1 - image.x0, image.y1 - image.y0);
  }
  const long long smallest = smallestCodeBlock(p, image);
  if (smallest == 0) {
    return formatText(
        "runEncoder(): a tile of %d x %d (-t, -T) holds no sample of the image sub-sampled %d x %d from %u,%u (-s, "
        "-d)\n",
        p.tile_size_on ? p.cp_tdx : static_cast<int>(image.x1), p.tile_size_on ? p.cp_tdy : static_cast<int>(image.y1),
        p.subsampling_dx, p.subsampling_dy, image.x0, image.y0);
  }
  // A tile holding a single sample of a component (a corner tile one sample
  // wide and one high, -t 8,6 -d 1,5 on 24 x 20): the library reads past its
  // buffers, and later frees memory it did not allocate.
  for (OPJ_UINT32 k = 0; k < image.numcomps; ++k) {
    bool oneColumn = false, oneRow = false;
    forEachTile(axisOf(p, image, image.comps[k], true), [&](long long c0, long long c1) { oneColumn |= c1 - c0 == 1; });
    forEachTile(axisOf(p, image, image.comps[k], false), [&](long long c0, long long c1) { oneRow |= c1 - c0 == 1; });
    if (oneColumn && oneRow) {
      return formatText(
          "runEncoder(): a tile (-t, -T, -d, -s) holds a single sample of component %u; the library cannot encode "
          "it\n",
          k);
    }
  }
  if (p.irreversible) {
    // The irreversible filter asserts on a resolution above the lowest that
    // is empty one way and not the other (a tile one sample wide at the
    // image's edge, halved to nothing: -I -t 23,20 -n 3 on 24 x 20).
    for (OPJ_UINT32 k = 0; k < image.numcomps; ++k) {
      const auto sx = emptyResolutions(axisOf(p, image, image.comps[k], true), p.numresolution);
      const auto sy = emptyResolutions(axisOf(p, image, image.comps[k], false), p.numresolution);
      for (size_t r = 1; r < sx.size(); ++r) {
        if ((sx[r][0] && sy[r][1]) || (sy[r][0] && sx[r][1])) {
          return formatText(
              "runEncoder(): with the irreversible filter (-I) no tile may shrink to nothing one way only; at "
              "resolution %zu one does (-t, -T, -d, -s, -n)\n",
              r);
        }
      }
    }
  }
  if (p.mode & 0x04) {
    // With every coding pass terminated, the library's code-block buffer
    // (74 bytes plus 4 per sample) overflows for small blocks of many bit
    // planes. A pass takes at most 2 bytes; the bit planes are the
    // precision plus the band gain and guard bits, one more for the colour
    // transform, and one per decomposition level for the irreversible filter.
    OPJ_UINT32 precision = 1;
    for (OPJ_UINT32 k = 0; k < image.numcomps; ++k) precision = std::max(precision, image.comps[k].prec);
    const long long planes =
        static_cast<long long>(precision) + 4 + (p.tcp_mct ? 1 : 0) + (p.irreversible ? p.numresolution - 1 : 0);
    const long long needed = 2 * (3 * planes - 2);
    const long long fewest = std::max(1LL, ceilDiv(needed - 74, 4));
    if (smallest < fewest) {
      return formatText(
          "runEncoder(): with every coding pass terminated (-M 4) a code-block of %u-bit samples needs %lld "
          "samples; the smallest here has %lld (-t, -n, -c, -b)\n",
          precision, fewest, smallest);
    }
  }
  return {};
}

}  // namespace zv::j2k
