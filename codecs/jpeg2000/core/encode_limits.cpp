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
  long long tileSize;    // -t, or from the tile origin to the image's end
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

// The tiles as the library lays them: without -t one tile from the tile
// origin to the image's end.
Axis axisOf(const opj_cparameters_t& p, const opj_image_t& image, const opj_image_comp_t& c, bool horizontal) {
  if (horizontal) {
    const long long tile = p.tile_size_on ? p.cp_tdx : static_cast<long long>(image.x1) - p.cp_tx0;
    return {image.x0, image.x1, p.cp_tx0, tile, c.dx, floorLog2(p.cblockw_init)};
  }
  const long long tile = p.tile_size_on ? p.cp_tdy : static_cast<long long>(image.y1) - p.cp_ty0;
  return {image.y0, image.y1, p.cp_ty0, tile, c.dy, floorLog2(p.cblockh_init)};
}

long long product(long long a, long long b) { return a == kNone || b == kNone ? kNone : a * b; }

// Whether the library checks these sizes itself, with its own error text;
// the geometry rules below need them in range.
bool sizesInRange(const opj_cparameters_t& p, const opj_image_t& image) {
  if (p.numresolution < 1 || p.numresolution > OPJ_J2K_MAXRLVLS || p.cblockw_init < 1 || p.cblockh_init < 1) {
    return false;
  }
  for (OPJ_UINT32 k = 0; k < image.numcomps; ++k) {
    const Axis x = axisOf(p, image, image.comps[k], true), y = axisOf(p, image, image.comps[k], false);
    if (x.tileSize < 1 || y.tileSize < 1 || x.step < 1 || y.step < 1) return false;
  }
  // The library refuses more than 65535 tiles ("Invalid number of tiles").
  const Axis x = axisOf(p, image, image.comps[0], true), y = axisOf(p, image, image.comps[0], false);
  return ceilDiv(x.end - x.tileOrigin, x.tileSize) * ceilDiv(y.end - y.tileOrigin, y.tileSize) <= 65535;
}

// The rules. Each gives the logError text when the library cannot encode
// the image with these parameters, empty when it can; above each, what the
// library does without it and the smallest setting that shows it (image
// sizes are width x height, gray unless told).

// Without it: the library ignores the request and encodes no region at all.
// Shown by: -ROI c=1,U=2 on gray.
std::string regionOfInterestComponent(const opj_cparameters_t& p, const opj_image_t& image) {
  if (p.roi_compno < static_cast<int>(image.numcomps)) return {};
  return formatText("runEncoder(): the region of interest names component %d; the image has %u\n", p.roi_compno,
                    image.numcomps);
}

// Without it: the library never sets where to split and asserts in
// opj_bio_write while writing packet headers. Shown by: -TP x -r 2,1,1,5,3
// on 64 x 48 colour.
std::string tilePartSplit(const opj_cparameters_t& p, const opj_image_t&) {
  if (!p.tp_on || p.tp_flag == 'R' || p.tp_flag == 'L' || p.tp_flag == 'C') return {};
  return formatText("runEncoder(): tile parts (-TP) are split by R, L or C; not by character %d\n",
                    static_cast<int>(static_cast<unsigned char>(p.tp_flag)));
}

// Without it: the library writes precincts of one sample above the lowest
// resolution, and its own decoder refuses the stream. Shown by: -c [2,2] on
// 32 x 32.
std::string oneSamplePrecincts(const opj_cparameters_t& p, const opj_image_t&) {
  for (int r = 1; r < p.numresolution; ++r) {
    const PrecinctExponents e = precinctExponents(p, r);
    if (e.x < 1 || e.y < 1) {
      return formatText(
          "runEncoder(): the precincts (-c) of resolution %d come to one sample across; above the lowest "
          "resolution they need 2 x 2 at least\n",
          r);
    }
  }
  return {};
}

// Without it: assert(0) in opj_j2k_encode, on a tile whose rows (columns)
// all fall between the sub-sampled ones. Shown by: -d 1,1 -s 2,2 -t 11,2 on
// 24 x 20.
std::string tileWithoutSample(const opj_cparameters_t& p, const opj_image_t& image) {
  for (OPJ_UINT32 k = 0; k < image.numcomps; ++k) {
    auto none = [](long long, long long) {};
    if (forEachTile(axisOf(p, image, image.comps[k], true), none) &&
        forEachTile(axisOf(p, image, image.comps[k], false), none)) {
      continue;
    }
    return formatText(
        "runEncoder(): a tile of %d x %d (-t, -T) holds no sample of the image sub-sampled %d x %d from %u,%u (-s, "
        "-d)\n",
        p.tile_size_on ? p.cp_tdx : static_cast<int>(image.x1), p.tile_size_on ? p.cp_tdy : static_cast<int>(image.y1),
        p.subsampling_dx, p.subsampling_dy, image.x0, image.y0);
  }
  return {};
}

// A resolution above the lowest that is empty one way and not the other, in
// some tile: a thin edge tile at a position that is not a multiple of
// 2^level. Without it, the irreversible filter asserts (dn + sn > 1) and the
// reversible one returns the stream without a word, but an edge column
// (row) decodes wrong or the library reads and writes past its buffers in
// dwt.c. Shown by: -I -t 23,20 -n 3 on 24 x 20 (assert); -t 100,100 on 201
// x 50 (50 of 10,050 samples wrong); -t 8,6 -d 1,5 on 24 x 20 16-bit (a
// one-sample corner tile: invalid reads, then a heap the library corrupts).
// Every loss seen in thin-edge and one-sample-corner sweeps had such a
// resolution; nothing without one lost a sample.
std::string resolutionEmptyOneWay(const opj_cparameters_t& p, const opj_image_t& image) {
  for (OPJ_UINT32 k = 0; k < image.numcomps; ++k) {
    const auto sx = emptyResolutions(axisOf(p, image, image.comps[k], true), p.numresolution);
    const auto sy = emptyResolutions(axisOf(p, image, image.comps[k], false), p.numresolution);
    for (size_t r = 1; r < sx.size(); ++r) {
      if ((sx[r][0] && sy[r][1]) || (sy[r][0] && sx[r][1])) {
        return formatText(
            "runEncoder(): no tile may shrink to nothing one way only; at resolution %zu one does (-t, -T, -d, -s, "
            "-n): the library %s\n",
            r, p.irreversible ? "cannot encode it" : "loses samples of such tiles");
      }
    }
  }
  return {};
}

// Every coding pass terminated (-M with 4 set). Without it: the library's
// code-block buffer, 74 bytes plus 4 per sample, overflows for small blocks
// of many bit planes (a heap write in the encoder). Shown by: -t 64,32 -M 4
// and -t 4,4 -M 6 on 24 x 20 16-bit, whose top level has blocks of one
// sample; on 12-bit samples only with the irreversible filter, whose levels
// add bit planes (-I -t 64,32 -n 6 -M 4 on 48 x 20: blocks of 2 samples;
// -I -t 512,512 -n 8 -M 4 on 400 x 20: 4 samples). The bound: a pass takes
// at most 2 bytes, and the bit planes are the precision plus 4 (band gain
// and guard bits), one more for the colour transform, one per level for the
// irreversible filter. Reversible samples of up to 12 bits never overflowed
// (80 small geometries with blocks below the bound, 10 data patterns each,
// under valgrind) and are not bounded.
std::string terminatedPassBlocks(const opj_cparameters_t& p, const opj_image_t& image) {
  if (!(p.mode & 0x04)) return {};
  OPJ_UINT32 precision = 1;
  for (OPJ_UINT32 k = 0; k < image.numcomps; ++k) precision = std::max(precision, image.comps[k].prec);
  if (!p.irreversible && precision <= 12) return {};
  const long long planes =
      static_cast<long long>(precision) + 4 + (p.tcp_mct ? 1 : 0) + (p.irreversible ? p.numresolution - 1 : 0);
  const long long needed = 2 * (3 * planes - 2);
  const long long fewest = std::max(1LL, ceilDiv(needed - 74, 4));
  const long long smallest = smallestCodeBlock(p, image);
  if (smallest >= fewest) return {};
  return formatText(
      "runEncoder(): with every coding pass terminated (-M 4) a code-block of %u-bit samples needs %lld "
      "samples; the smallest here has %lld (-t, -n, -c, -b)\n",
      precision, fewest, smallest);
}

using Rule = std::string (*)(const opj_cparameters_t&, const opj_image_t&);

// Rules over the options alone, then rules over the geometry, which the
// library's own size checks come before.
constexpr Rule kOptionRules[] = {regionOfInterestComponent, tilePartSplit};
constexpr Rule kGeometryRules[] = {oneSamplePrecincts, tileWithoutSample, resolutionEmptyOneWay, terminatedPassBlocks};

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
  for (Rule rule : kOptionRules) {
    std::string breach = rule(p, image);
    if (!breach.empty()) return breach;
  }
  if (!sizesInRange(p, image)) return {};
  for (Rule rule : kGeometryRules) {
    std::string breach = rule(p, image);
    if (!breach.empty()) return breach;
  }
  return {};
}

}  // namespace zv::j2k
