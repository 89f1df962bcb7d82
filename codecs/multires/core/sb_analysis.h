// The older two-dimensional analysis, built on decimate(): rows first, then
// the columns of each half. Kept for compatibility; no caller in this library
// (the codec analyses with subbandAnalysis2D).
#pragma once

#include "core/filter_bank.h"
#include "core/picture.h"

namespace zv::multires {

// One level of analysis of image by the one-row filters L and H into the four
// entries of level, with the band meanings of SubbandLevel. Entries whose size
// is not half the image's (rounded up) are resized. flag goes to decimate().
void sbAnalysis(const Picture<float>& image, const Picture<float>& L, const Picture<float>& H, int flag,
                SubbandLevel& level);

}  // namespace zv::multires
