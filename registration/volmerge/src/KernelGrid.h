#ifndef VOLMERGE_KERNELGRID_H
#define VOLMERGE_KERNELGRID_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "KernelTeam.h"
#include "wblib/WbBox.h"
#include "wblib/WbMat4.h"
#include "wblib/WbVec.h"

// What the functional prepares for the metric kernels of one evaluation
// (besides the two voxel pointers, the metric and the thread count). All of
// it is read only by the kernels.
struct KernelGrid {
  // Direction flags of a model axis along a reference row.
  enum Flag : int {
    Untested = 0,    // the axis has no range to leave (one voxel, flat box)
    Growing = 1,     // the model index grows along the row
    Shrinking = -1,  // it shrinks
    Constant = 2,    // it stays put: tested once, at the row's start
  };

  WbVec3i refDims;       // nx, ny, nz of the reference level
  WbBoundingBox refBox;  // the row starts read xmin, ymin, zmin
  WbVec3f refVoxelSize;  // vx, vy, vz
  WbMat4<double> grid;   // reference box coordinates -> continuous model index
  int flags[3];          // per model axis, a Flag
  double step[3];        // model index change from one reference voxel to the next along x
  double lo[3], hi[3];   // per model axis, the indices at which the model may be sampled
  WbVec3i modelDims;     // mnx, mny, mnz
};

// One chunk's totals (correlation sums, sample counts). Aligned so that
// threads writing neighbours do not share a cache line.
struct alignas(64) KernelTotals {
  std::int64_t samples = 0;       // accepted pairs
  std::int64_t samplesTotal = 0;  // reference voxels visited
  double sumAA = 0, sumBB = 0, sumAB = 0, sumA = 0, sumB = 0;
};

// How the kernels cut the reference into chunks of work: whole slices, a
// fixed number per chunk, chosen from the reference's dimensions alone
// (about ChunkVoxels voxels a chunk, at least one slice), never from the
// thread count. Many chunks per thread let a free thread take the work of
// one that the system holds back.
struct ChunkPlan {
  static constexpr std::int64_t ChunkVoxels = 16384;
  int slicesPerChunk = 1;
  int chunks = 0;

  explicit ChunkPlan(const WbVec3i& refDims) {
    const std::int64_t slice = std::int64_t(refDims[0]) * refDims[1];
    const int nz = refDims[2];
    if (slice <= 0 || nz <= 0) return;
    const std::int64_t want = (ChunkVoxels + slice - 1) / slice;
    slicesPerChunk = want < nz ? static_cast<int>(want) : nz;
    chunks = (nz + slicesPerChunk - 1) / slicesPerChunk;
  }
  int zBegin(int chunk) const { return chunk * slicesPerChunk; }
  int zEnd(int chunk, int nz) const {
    return zBegin(chunk) + slicesPerChunk < nz ? zBegin(chunk) + slicesPerChunk : nz;
  }
};

// Working storage of the kernels, kept by a functional across evaluations
// so that no evaluation allocates once the first has run: the worker team,
// one totals record per chunk and one joint histogram of fixed-point
// weights per team slot.
struct KernelWorkspace {
  KernelTeam team;
  std::vector<KernelTotals> totals;
  std::vector<std::int64_t> histograms;
  std::size_t histogramStride = 0;  // cells from one slot's histogram to the next

  void prepareTotals(int chunks) {
    if (totals.size() < static_cast<std::size_t>(chunks)) totals.resize(static_cast<std::size_t>(chunks));
  }
  // Room for `slots` histograms of `cells` cells each (not cleared).
  void prepareHistograms(int slots, std::size_t cells) {
    const std::size_t stride = (cells + 7) / 8 * 8;  // whole cache lines
    if (stride > histogramStride || histograms.size() < stride * static_cast<std::size_t>(slots)) {
      histogramStride = stride > histogramStride ? stride : histogramStride;
      histograms.assign(histogramStride * static_cast<std::size_t>(slots), 0);
    }
  }
  std::int64_t* histogram(int slot) { return histograms.data() + histogramStride * static_cast<std::size_t>(slot); }
};

#endif
