#include "core/encode_limits.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "core/report.h"
#include "core/tile_axes.h"

namespace zv::j2k {

namespace {

constexpr long long kNone = std::numeric_limits<long long>::max();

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
      seen[static_cast<size_t>(r)][resolutionEmpty(c0, c1, resolutions, r) ? 0 : 1] = true;
    }
  });
  return seen;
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

// The irreversible filter: a resolution above the lowest that is empty in
// width and not in height, in some tile (a thin edge tile at a column that
// is not a multiple of 2^level). Without it the library asserts (dn + sn > 1)
// and stops the process. Shown by: -I -t 23,20 -n 3 on 24 x 20. Empty in
// height and not in width, the library encodes (tiles of 1 to 3 samples at
// every offset up to 7 with up to 5 resolutions, under valgrind).
//
// The reversible filter: a tile of one sample whose resolution below the
// whole tile is one sample wide and empty in height, or empty in width and
// starting at an odd column. Without it the library's filter reads past its
// line buffer (valgrind: invalid reads of 16 bytes past a block of 32).
// Shown by: 1 x 1 with -d 0,1 -t 4,4 -n 3, and with -d 1,0 -t 4,4 -n 3. Every
// other resolution that is empty one way encoded valgrind-clean over an
// enumeration of tiles of 1 to 3 samples at every offset up to 7 with up to
// 5 resolutions, and over random tilings of images up to 64 x 64; where the
// library loses samples there, the check after encoding refuses the stream.
std::string resolutionEmptyOneWay(const opj_cparameters_t& p, const opj_image_t& image) {
  const int n = p.numresolution;
  for (OPJ_UINT32 k = 0; k < image.numcomps; ++k) {
    const Axis ax = axisOf(p, image, image.comps[k], true), ay = axisOf(p, image, image.comps[k], false);
    if (p.irreversible) {
      const auto sx = emptyResolutions(ax, n), sy = emptyResolutions(ay, n);
      for (size_t r = 1; r < sx.size(); ++r) {
        if (sx[r][0] && sy[r][1]) {
          return formatText(
              "runEncoder(): with -I no tile may shrink to nothing in width only; at resolution %zu one does (-t, -T, "
              "-d, -s, -n): the library cannot encode it\n",
              r);
        }
      }
      continue;
    }
    // Tiles of one sample across (down), by their column (row).
    std::vector<long long> columns, rows;
    forEachTile(ax, [&](long long c0, long long c1) {
      if (c1 - c0 == 1) columns.push_back(c0);
    });
    forEachTile(ay, [&](long long c0, long long c1) {
      if (c1 - c0 == 1) rows.push_back(c0);
    });
    for (const long long x : columns) {
      for (const long long y : rows) {
        for (int r = 1; r + 1 < n; ++r) {
          const long long scale = 1LL << (n - 1 - r);
          const long long left = ceilDiv(x, scale), wide = ceilDiv(x + 1, scale) - left;
          const long long high = ceilDiv(y + 1, scale) - ceilDiv(y, scale);
          if ((wide == 1 && high == 0) || (wide == 0 && high == 1 && left % 2 == 1)) {
            return formatText(
                "runEncoder(): a tile of one sample at %lld,%lld (-t, -T, -d, -s) is %s at resolution %d (-n): the "
                "library's filter reads past its buffer\n",
                x, y, wide == 1 ? "one sample wide and empty in height" : "empty in width", r);
          }
        }
      }
    }
  }
  return {};
}

using Rule = std::string (*)(const opj_cparameters_t&, const opj_image_t&);

// Rules over the options alone, then rules over the geometry, which the
// library's own size checks come before.
constexpr Rule kOptionRules[] = {regionOfInterestComponent, tilePartSplit};
constexpr Rule kGeometryRules[] = {oneSamplePrecincts, tileWithoutSample, resolutionEmptyOneWay};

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

// Every coding pass terminated (-M with 4 set). The library codes a
// code-block into a buffer of 74 bytes plus 4 per sample, and each
// terminated pass adds the coder's flush (about 2 bytes), so a small block of
// many bit planes overflows it: a heap write in the encoder. Shown by: -t
// 64,32 -M 4 and -t 4,4 -M 6 on 24 x 20 16-bit (blocks of one sample); on a
// 1 x 1 16-bit image with -n 1 -M 4, the sample 65535 overflows and 0 does
// not. How many passes a block takes depends on its samples, so the bound is
// checked on the passes the library itself codes (terminatedPassOverflow),
// and only where it can be broken at all (terminatedPassesMayOverflow).
//
// The bound was measured over 212,500 code-blocks of up to 64 samples
// (tiles of 1 to 48 samples, 1 to 8 resolutions, 8- to 16-bit gray and
// colour, regions of interest, -I, random, constant and ramp samples, every
// -M with 4 set): a block of n samples and p passes took at most
// a * p + max(e, 2n - 18) bytes, with a = 2 bytes per pass and e = n + 1;
// with predictable termination (-M 16) a = 1.4, e = n / 2; else with
// arithmetic coding bypass (-M 1) a = 1.6, e = n / 2 + 3; else with
// segmentation symbols (-M 32) a = 1.8, e = n / 2. Two bytes more are
// allowed. 674 of those blocks overflowed their buffer; for each the bound
// exceeds the buffer.
long long terminatedBlockBytes(int mode, long long passes, long long samples) {
  long long tenths = 20, spread = samples + 1;
  if (mode & 0x10) {
    tenths = 14;
    spread = (samples + 1) / 2;
  } else if (mode & 0x01) {
    tenths = 16;
    spread = (samples + 1) / 2 + 3;
  } else if (mode & 0x20) {
    tenths = 18;
    spread = (samples + 1) / 2;
  }
  return (tenths * passes + 9) / 10 + std::max(spread, 2 * samples - 18) + 2;
}

long long terminatedBlockBuffer(long long samples) { return 74 + 4 * samples; }

bool terminatedPassesMayOverflow(const opj_cparameters_t& p, const opj_image_t& image) {
  if (!(p.mode & 0x04)) return false;
  // The most bit planes a block can have: the precision, the band's gain and
  // guard bits, one more for the colour transform, the region of interest's
  // shift, and one per level for the irreversible filter.
  OPJ_UINT32 precision = 1;
  for (OPJ_UINT32 k = 0; k < image.numcomps; ++k) precision = std::max(precision, image.comps[k].prec);
  const long long planes = static_cast<long long>(precision) + 4 + (p.tcp_mct ? 1 : 0) +
                           (p.roi_compno >= 0 ? std::max(0, p.roi_shift) : 0) +
                           (p.irreversible ? p.numresolution - 1 : 0);
  const long long smallest = smallestCodeBlock(p, image);
  if (smallest < 1) return false;  // the library refuses such tilings itself
  // The buffer outgrows the bound with the samples: the smallest block decides.
  return terminatedBlockBytes(p.mode, 3 * planes - 2, smallest) > terminatedBlockBuffer(smallest);
}

std::string terminatedPassOverflow(const opj_cparameters_t& p, const std::vector<BlockContribution>& blocks) {
  for (const BlockContribution& b : blocks) {
    if (terminatedBlockBytes(p.mode, b.passes, static_cast<long long>(b.samples)) <=
        terminatedBlockBuffer(static_cast<long long>(b.samples))) {
      continue;
    }
    return formatText(
        "runEncoder(): with every coding pass terminated (-M 4) a code-block of %llu samples takes %u coding passes, "
        "more than the library's buffer for it holds (-t, -n, -c, -b)\n",
        static_cast<unsigned long long>(b.samples), b.passes);
  }
  return {};
}

}  // namespace zv::j2k
