#ifndef WBLIB_ZOOMPIECE_H
#define WBLIB_ZOOMPIECE_H

// One piece of the resampler's output, for one voxel type and vector width.
// A piece walks its output slices upwards: each input slice the z kernel
// needs is resampled along x and then y, for the rows of the band only, into
// a small ring of planes, and each output slice is formed along z from the
// ring. Compiled once per instruction set, like ZoomPasses.h.

#include <algorithm>
#include <cstddef>

#include "ZoomKernels.h"
#include "ZoomPasses.h"
#include "wblib/WbVoxelTypes.h"

namespace wbzoom {
namespace {

template <int N, class T>
void runPiece(const Request& rq, const Taps& tx, const Taps& ty, const Taps& tz, const Piece& piece, Scratch& s) {
  static_assert(Blocks * N <= MaxLanes, "the lanes buffer holds MaxLanes lines");
  const std::size_t C = static_cast<std::size_t>(rq.components);
  const int nx = rq.inDims[0], mx = rq.outDims[0];
  const std::size_t inRow = static_cast<std::size_t>(nx) * C;
  const std::size_t inPlane = inRow * static_cast<std::size_t>(rq.inDims[1]);
  const std::size_t midRow = static_cast<std::size_t>(mx) * C;
  const std::size_t outPlane = midRow * static_cast<std::size_t>(rq.outDims[1]);
  const std::size_t band = midRow * static_cast<std::size_t>(piece.y1 - piece.y0);  // values of a band plane
  const PieceShape shape = shapeOf(ty, tz, piece);
  const T* src = static_cast<const T*>(rq.src);
  T* dst = static_cast<T*>(rq.dst);
  std::fill(s.ringSlice.begin(), s.ringSlice.end(), -1);

  // The band plane of input slice z, resampled along x and y, in the ring.
  auto plane = [&](int z) -> const double* {
    const std::size_t slot = static_cast<std::size_t>(z % shape.ring);
    double* p = s.ring.get() + band * slot;
    if (s.ringSlice[slot] == z) return p;
    s.ringSlice[slot] = z;
    const T* rows = src + inPlane * static_cast<std::size_t>(z) + inRow * static_cast<std::size_t>(shape.rowLow);
    if (ty.identity) {  // the band's rows are its input rows
      xPass<N>(tx, rows, inRow, shape.rows, rq.components, nx, mx, p, midRow, s.lanes.get());
      return p;
    }
    double* xrows = s.xrows.get();
    xPass<N>(tx, rows, inRow, shape.rows, rq.components, nx, mx, xrows, midRow, s.lanes.get());
    auto rowOf = [&](int y) { return xrows + midRow * static_cast<std::size_t>(y - shape.rowLow); };
    for (int y = piece.y0; y < piece.y1; ++y)
      combineRows<N>(ty, y, midRow, rowOf, p + midRow * static_cast<std::size_t>(y - piece.y0));
    return p;
  };

  for (int z = piece.z0; z < piece.z1; ++z) {
    T* out = dst + outPlane * static_cast<std::size_t>(z) + midRow * static_cast<std::size_t>(piece.y0);
    if (tz.identity) {
      const double* p = plane(z);
      std::size_t k = 0;
      for (; k + N <= band; k += N) storeVoxels<N>(out + k, load<N>(p + k));
      for (; k < band; ++k) out[k] = toVoxel<T>(p[k]);
      continue;
    }
    // Every slice this output reads is in the ring before the combination.
    const std::size_t b = tz.first[static_cast<std::size_t>(z)], e = tz.first[static_cast<std::size_t>(z) + 1];
    for (std::size_t j = b; j < e; ++j) plane(tz.index[j]);
    auto rowOf = [&](int slice) { return s.ring.get() + band * static_cast<std::size_t>(slice % shape.ring); };
    combineRows<N>(tz, z, band, rowOf, out);
  }
}

// The kernel of width N for a voxel type, null for an unknown type.
template <int N>
PieceKernel kernelFor(WbPrimType type) {
  PieceKernel kernel = nullptr;
  wbVisitVoxelType(type, [&](auto voxel) { kernel = &runPiece<N, typename decltype(voxel)::type>; });
  return kernel;
}

}  // namespace
}  // namespace wbzoom

#endif
