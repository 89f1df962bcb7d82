#include "core/cinema_profile.h"

namespace zv::j2k {

namespace {

constexpr int kCinema24CodestreamSize = 1302083;
constexpr int kCinema48CodestreamSize = 651041;
constexpr int kCinema24ComponentSize = 1041666;
constexpr int kCinema48ComponentSize = 520833;

}  // namespace

void applyCinemaBaseSettings(EncoderOptions& o) {
  if (o.cinemaMode == kCinemaOff) return;
  opj_cparameters_t& p = o.parameters;
  o.requestedRates.assign(p.tcp_rates, p.tcp_rates + p.tcp_numlayers);
  p.tile_size_on = OPJ_FALSE;
  p.cp_tdx = 1;
  p.cp_tdy = 1;
  p.cp_tx0 = 0;
  p.cp_ty0 = 0;
  p.tp_on = 1;
  p.tp_flag = 'C';
  p.image_offset_x0 = 0;
  p.image_offset_y0 = 0;
  p.cblockw_init = 32;
  p.cblockh_init = 32;
  p.csty |= 0x01;
  p.prog_order = OPJ_CPRL;
  p.roi_compno = -1;
  p.subsampling_dx = 1;
  p.subsampling_dy = 1;
  p.irreversible = 1;
}

void applyCinemaProfile(EncoderOptions& o, const opj_image_t& image, Report& report) {
  if (o.cinemaMode == kCinemaOff) return;
  opj_cparameters_t& p = o.parameters;
  const opj_image_comp_t& c0 = image.comps[0];
  const int w = static_cast<int>(c0.w), h = static_cast<int>(c0.h);
  const int dx = static_cast<int>(c0.dx), dy = static_cast<int>(c0.dy);
  // The product of the profile's rules, kept in 64 bits (a 4K colour image
  // at 16 bits already passes 2^31).
  const long long n =
      static_cast<long long>(image.numcomps) * w * static_cast<long long>(h) * static_cast<long long>(c0.prec);

  if (o.cinemaMode == kCinema2k24 || o.cinemaMode == kCinema2k48) {
    if (p.numresolution > 6) p.numresolution = 6;
    if (w != 2048 && h != 1080) {
      report.printOut(
          "Image coordinates %d x %d is not 2K compliant.\nJPEG Digital Cinema Profile-3(2K profile) compliance "
          "requires that at least one of coordinates match 2048 x 1080\n",
          w, h);
      o.profile = 0;
    }
  } else {
    if (p.numresolution < 1) p.numresolution = 1;
    if (p.numresolution > 7) p.numresolution = 7;
    if (w != 4096 && h != 2160) {
      report.printOut(
          "Image coordinates %d x %d is not 4K compliant.\nJPEG Digital Cinema Profile-4(4K profile) compliance "
          "requires that at least one of coordinates match 4096 x 2160\n",
          w, h);
      o.profile = 0;
    }
    const OPJ_UINT32 r = static_cast<OPJ_UINT32>(p.numresolution);
    for (int k = 0; k < 2; ++k) {
      opj_poc_t& poc = p.POC[k];
      poc.tile = 1;
      poc.resno0 = k == 0 ? 0 : r - 1;
      poc.resno1 = k == 0 ? r - 1 : r;
      poc.compno0 = 0;
      poc.compno1 = 3;
      poc.layno1 = 1;
      poc.prg1 = OPJ_CPRL;
    }
    p.numpocs = 2;
  }

  const int cs = o.cinemaMode == kCinema2k48 ? kCinema48CodestreamSize : kCinema24CodestreamSize;
  const float bits = static_cast<float>(n);
  const float limit = bits / (static_cast<float>(cs) * 8.0f * static_cast<float>(dx) * static_cast<float>(dy));
  for (int i = 0; i < p.tcp_numlayers; ++i) {
    const float requested =
        i < static_cast<int>(o.requestedRates.size()) ? o.requestedRates[static_cast<size_t>(i)] : 0.0f;
    if (requested == 0.0f) {
      p.tcp_rates[i] = limit;
    } else {
      const float t = bits / (requested * 8.0f * static_cast<float>(dx) * static_cast<float>(dy));
      p.tcp_rates[i] = t > static_cast<float>(cs) ? limit : requested;
    }
  }
  p.max_comp_size = o.cinemaMode == kCinema2k48 ? kCinema48ComponentSize : kCinema24ComponentSize;
  p.cp_disto_alloc = 1;
}

OPJ_UINT16 cinemaCapabilities(const EncoderOptions&) {
  // Handed a Digital Cinema profile, the library replaces these settings by
  // its own (rates, precincts, mode switches, TLM), and only for an image of
  // the profile's exact size; the bridge's images (8 bits per component at
  // most) can never meet the profile anyway. Every size gets the settings
  // above, in a standard-profile codestream.
  return OPJ_PROFILE_NONE;
}

}  // namespace zv::j2k
