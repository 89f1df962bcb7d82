// Small library images built by hand for the writer, transfer and decoder
// tests, and their codestreams made by the library directly.
#pragma once

#include <openjpeg.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/library_handles.h"
#include "core/memory_stream.h"

namespace zv::j2k::test {

struct ComponentSpec {
  unsigned w, h, prec;
  bool sgnd;
  std::vector<int> samples;
  unsigned dx = 1, dy = 1;
};

inline ImagePtr makeImage(const std::vector<ComponentSpec>& specs) {
  std::vector<opj_image_cmptparm_t> parts(specs.size());
  for (size_t k = 0; k < specs.size(); ++k) {
    std::memset(&parts[k], 0, sizeof parts[k]);
    parts[k].w = specs[k].w;
    parts[k].h = specs[k].h;
    parts[k].dx = specs[k].dx;
    parts[k].dy = specs[k].dy;
    parts[k].prec = specs[k].prec;
    parts[k].sgnd = specs[k].sgnd;
  }
  ImagePtr image(opj_image_create(static_cast<OPJ_UINT32>(specs.size()), parts.data(),
                                  specs.size() == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY));
  for (size_t k = 0; k < specs.size(); ++k) {
    for (size_t i = 0; i < specs[k].samples.size(); ++i) image->comps[k].data[i] = specs[k].samples[i];
  }
  image->x1 = specs[0].w;
  image->y1 = specs[0].h;
  return image;
}

struct LibraryEncoding {
  int resolutions = 1;
  int layers = 1;  // rates 40, 20, ... down to a lossless last layer
  bool sopAndEph = false;
  int tileSide = 0;  // 0: one tile
};

// A codestream made by the library directly from a hand-built image; empty
// when the library refuses.
inline std::vector<uint8_t> libraryEncode(opj_image_t& image, const LibraryEncoding& e) {
  opj_cparameters_t p;
  opj_set_default_encoder_parameters(&p);
  p.numresolution = e.resolutions;
  p.tcp_numlayers = e.layers;
  for (int l = 0; l < e.layers; ++l) p.tcp_rates[l] = l + 1 == e.layers ? 0.0f : 40.0f / float(1 << l);
  p.cp_disto_alloc = 1;
  if (e.sopAndEph) p.csty |= 0x02 | 0x04;
  if (e.tileSide) {
    p.tile_size_on = OPJ_TRUE;
    p.cp_tdx = p.cp_tdy = e.tileSide;
  }
  CodecPtr codec(opj_create_compress(OPJ_CODEC_J2K));
  OutputBuffer out;
  StreamPtr stream = makeOutputStream(out);
  if (!opj_setup_encoder(codec.get(), &p, &image) || !opj_start_compress(codec.get(), &image, stream.get()) ||
      !opj_encode(codec.get(), stream.get()) || !opj_end_compress(codec.get(), stream.get()))
    return {};
  return out.bytes();
}

inline std::vector<uint8_t> libraryEncode(opj_image_t& image, int resolutions) {
  LibraryEncoding e;
  e.resolutions = resolutions;
  return libraryEncode(image, e);
}

}  // namespace zv::j2k::test
