// One-filter decimation of a line, in-place transposition of a float array
// and the transposition self-check. Kept for compatibility; no caller in this
// library (the codec's own analysis is analysisFilter1D).
#pragma once

#include "core/picture.h"

namespace zv::multires {

// flag 0 (mirrored borders, not implemented): prints a notice and leaves out
// alone. Otherwise, with n the length of the one-row or one-column picture x:
// out(i / 2) = sum over the taps j of h(j) x x((i - j) mod n), for even i,
// the same per-step rounding as analysisFilter1D. out holds (n + 1) / 2 values.
void decimate(const Picture<float>& h, const Picture<float>& x, int flag, Picture<float>& out);

// Flag 0 asks decimate() and interpolate() for mirrored borders, which are not
// implemented: prints the notice and returns true.
bool mirroredBordersRequested(int flag);

// The array a of rows x columns elements becomes columns x rows.
void transposePicture(float* a, int rows, int columns);

// Transposes 500 ones as 5 x 100 and back; 1 when they still sum to the same.
int decimatorSelfTest();

}  // namespace zv::multires
