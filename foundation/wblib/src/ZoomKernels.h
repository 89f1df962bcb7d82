#ifndef WBLIB_ZOOMKERNELS_H
#define WBLIB_ZOOMKERNELS_H

// The per-piece kernels of the resampler, one per voxel type and
// instruction set, and what they share with the driver.

#include <cstddef>
#include <memory>
#include <vector>

#include "ZoomPlan.h"
#include "ZoomResample.h"
#include "ZoomTaps.h"

namespace wbzoom {

// Lines the widest kernel resamples together along x.
constexpr int MaxLanes = 8;

// The sizes a piece needs: the input rows of its band, resampled along x,
// and the ring of planes (one per input slice the z kernel reaches at once).
struct PieceShape {
  int rowLow = 0, rows = 0;  // input rows [rowLow, rowLow + rows)
  int ring = 1;              // planes in the ring
};

PieceShape shapeOf(const Taps& ty, const Taps& tz, const Piece& piece);

// A worker's buffers, allocated before any thread starts and never cleared:
// every value is written before it is read.
struct Scratch {
  std::unique_ptr<double[]> lanes;  // nx * MaxLanes: input lines interleaved
  std::unique_ptr<double[]> xrows;  // the band's input rows after the x pass
  std::unique_ptr<double[]> ring;   // planes of the band after the y pass
  std::vector<int> ringSlice;       // the input slice each plane holds, -1 for none
};

// Computes one piece of the output of `request` (every argument checked).
using PieceKernel = void (*)(const Request& request, const Taps& tx, const Taps& ty, const Taps& tz, const Piece& piece,
                             Scratch& scratch);

// The kernel for the voxel type on the base instruction set; null for an
// unknown type.
PieceKernel baselineKernel(WbPrimType type);
// The kernel on AVX2 (same results, twice the width); null for an unknown
// type or where this build or this processor has no AVX2.
PieceKernel avx2Kernel(WbPrimType type);

}  // namespace wbzoom

#endif
