#include "core/encode_check.h"

#include <cstdint>
#include <limits>

#include "core/report.h"
#include "core/tile_axes.h"

namespace zv::j2k {

bool encodesLosslessly(const opj_cparameters_t& p) {
  if (p.irreversible || p.cp_fixed_alloc || p.tcp_numlayers < 1) return false;
  const int last = p.tcp_numlayers - 1;
  if (p.cp_fixed_quality) return p.tcp_distoratio[last] <= 0.0f;
  // The library codes every pass of a layer whose rate is 1 or below.
  return p.tcp_rates[last] <= 1.0f;
}

namespace {

// Whether some tile of the component has a resolution that is empty along
// the axis.
bool someResolutionEmpty(const Axis& a, int resolutions) {
  bool empty = false;
  forEachTile(a, [&](long long c0, long long c1) {
    for (int r = 0; r < resolutions && !empty; ++r) empty = resolutionEmpty(c0, c1, resolutions, r);
  });
  return empty;
}

}  // namespace

bool decodeBeforeReturning(const opj_cparameters_t& p, const opj_image_t& image, bool indexed) {
  if (!indexed || p.tp_on || p.numpocs > 0 || p.roi_compno >= 0 || p.subsampling_dx != 1 || p.subsampling_dy != 1) {
    return true;
  }
  for (OPJ_UINT32 k = 0; k < image.numcomps; ++k) {
    const opj_image_comp_t& c = image.comps[k];
    if (c.dx != 1 || c.dy != 1) return true;
    const Axis x = axisOf(p, image, c, true), y = axisOf(p, image, c, false);
    // Tilings the library refuses never reach here; stay generous anyway.
    if (x.tileSize < 1 || y.tileSize < 1) return true;
    if (someResolutionEmpty(x, p.numresolution) || someResolutionEmpty(y, p.numresolution)) return true;
  }
  return false;
}

std::string lostSamples(const opj_image_t& decoded, const opj_image_t& given, const opj_cparameters_t& p) {
  if (decoded.numcomps != given.numcomps) {
    return formatText("runEncoder(): the library lost samples: the stream decodes to %u components; the image has %u\n",
                      decoded.numcomps, given.numcomps);
  }
  struct Difference {
    long long tile = std::numeric_limits<long long>::max();
    OPJ_UINT32 component = 0;
    long long x = 0, y = 0;
    int decoded = 0, given = 0;
  } first;
  for (OPJ_UINT32 k = 0; k < given.numcomps; ++k) {
    const opj_image_comp_t& g = given.comps[k];
    const opj_image_comp_t& d = decoded.comps[k];
    if (d.w != g.w || d.h != g.h || (d.data == nullptr && g.w > 0 && g.h > 0)) {
      return formatText(
          "runEncoder(): the library lost samples: component %u decodes to %u x %u samples; the image has %u x %u\n", k,
          d.w, d.h, g.w, g.h);
    }
    const Axis ax = axisOf(p, given, g, true), ay = axisOf(p, given, g, false);
    const long long cx0 = ceilDiv(ax.origin, ax.step), cy0 = ceilDiv(ay.origin, ay.step);
    const long long tilesWide = ax.tiles();
    for (OPJ_UINT32 y = 0; y < g.h; ++y) {
      const size_t row = static_cast<size_t>(y) * g.w;
      for (OPJ_UINT32 x = 0; x < g.w; ++x) {
        if (d.data[row + x] == g.data[row + x]) continue;
        // The sample's tile: its position on the reference grid from the tile origin.
        const long long tx = ((cx0 + x) * ax.step - ax.tileOrigin) / ax.tileSize;
        const long long ty = ((cy0 + y) * ay.step - ay.tileOrigin) / ay.tileSize;
        const long long tile = ty * tilesWide + tx;
        if (tile < first.tile || (tile == first.tile && k < first.component)) {
          first = {tile, k, x, y, d.data[row + x], g.data[row + x]};
        }
      }
    }
  }
  if (first.tile == std::numeric_limits<long long>::max()) return {};
  return formatText(
      "runEncoder(): the library lost samples of this lossless encode: tile %lld, component %u decodes %d at sample "
      "%lld,%lld where the image holds %d\n",
      first.tile, first.component, first.decoded, first.x, first.y, first.given);
}

}  // namespace zv::j2k
