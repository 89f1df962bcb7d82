#ifndef WBLIB_ZOOMPLAN_H
#define WBLIB_ZOOMPLAN_H

#include <vector>

#include "ZoomTaps.h"
#include "wblib/WbVec.h"

namespace wbzoom {

// A piece of the output: rows [y0, y1) of slices [z0, z1). A piece is
// computed from the input alone, so pieces need no order and no barrier.
struct Piece {
  int y0, y1, z0, z1;
};

// The pieces and the threads that compute them: piece p runs on worker
// p % workers, worker 0 being the calling thread.
struct Plan {
  int workers = 1;
  std::vector<Piece> pieces;
};

// Workers beyond this many are not used.
constexpr int MaxWorkers = 256;

// Splits the output into bands of rows and blocks of slices so that the
// busiest of up to `threads` workers has the least work. A band or block
// needs a margin of input rows or slices beyond its own share (the kernel's
// reach), computed twice where pieces meet; the estimate counts it.
Plan planPieces(const Taps& tx, const Taps& ty, const Taps& tz, const WbVec3i& inDims, const WbVec3i& outDims,
                int components, int threads);

}  // namespace wbzoom

#endif
