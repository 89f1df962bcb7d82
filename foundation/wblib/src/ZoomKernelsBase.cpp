// The resampler's kernels on the base instruction set (two doubles a vector).
#include "ZoomPiece.h"

namespace wbzoom {

PieceKernel baselineKernel(WbPrimType type) { return kernelFor<2>(type); }

}  // namespace wbzoom
