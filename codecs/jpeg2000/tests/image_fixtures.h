// Small library images built by hand for the writer and transfer tests.
#pragma once

#include <openjpeg.h>

#include <cstring>
#include <vector>

#include "core/library_handles.h"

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

}  // namespace zv::j2k::test
