// One-filter interpolation of a line, the upsampling counterpart of
// decimate(). Kept for compatibility; no caller in this library (the codec's
// own synthesis is synthesisFilter1D).
#pragma once

#include "core/picture.h"

namespace zv::multires {

// flag 0 (mirrored borders, not implemented): prints a notice and leaves out
// alone. Otherwise, with n the length of the one-row or one-column picture
// out: out(i) = sum over the taps j of i's parity of h(j) x x(((i - j) mod n) / 2),
// each product and sum in double and the total rounded to float after every
// tap. x holds (n + 1) / 2 values.
void interpolate(const Picture<float>& h, const Picture<float>& x, int flag, Picture<float>& out);

}  // namespace zv::multires
