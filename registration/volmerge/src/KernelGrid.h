#ifndef VOLMERGE_KERNELGRID_H
#define VOLMERGE_KERNELGRID_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "wblib/WbBox.h"
#include "wblib/WbMat4.h"
#include "wblib/WbVec.h"

// What the functional prepares for the metric kernels of one evaluation
// (besides the two voxel pointers, the metric and the thread count). All of
// it is read only by the kernels.
struct KernelGrid {
  // Direction flags of a model axis along a reference row.
  enum Flag : int {
    Untested = 0,   // the axis has no range to leave (one voxel, flat box)
    Growing = 1,    // the model index grows along the row
    Shrinking = -1, // it shrinks
    Constant = 2,   // it stays put: tested once, at the row's start
  };

  WbVec3i refDims;          // nx, ny, nz of the reference level
  WbBoundingBox refBox;     // the row starts read xmin, ymin, zmin
  WbVec3f refVoxelSize;     // vx, vy, vz
  WbMat4<double> grid;      // reference box coordinates -> continuous model index
  int flags[3];             // per model axis, a Flag
  double step[3];           // model index change from one reference voxel to the next along x
  double lo[3], hi[3];      // per model axis, the indices at which the model may be sampled
  WbVec3i modelDims;        // mnx, mny, mnz
};

// One thread's totals. Aligned so that threads writing neighbours do not
// share a cache line.
struct alignas(64) KernelTotals {
  std::int64_t samples = 0;       // accepted pairs
  std::int64_t samplesTotal = 0;  // reference voxels visited
  double sumAA = 0, sumBB = 0, sumAB = 0, sumA = 0, sumB = 0;
};

// Working storage of the kernels, kept by a functional across evaluations
// so that no evaluation allocates once the first has run: one totals
// record and one joint histogram per requested thread.
struct KernelWorkspace {
  std::vector<KernelTotals> totals;
  std::vector<double> histograms;
  std::size_t histogramStride = 0;  // doubles from one thread's histogram to the next

  void prepareTotals(int threads) {
    if (totals.size() < static_cast<std::size_t>(threads)) totals.resize(static_cast<std::size_t>(threads));
  }
  // Room for `threads` histograms of `cells` doubles each (not cleared).
  void prepareHistograms(int threads, std::size_t cells) {
    prepareTotals(threads);
    const std::size_t stride = (cells + 7) / 8 * 8;  // whole cache lines
    if (stride > histogramStride || histograms.size() < stride * static_cast<std::size_t>(threads)) {
      histogramStride = stride > histogramStride ? stride : histogramStride;
      histograms.assign(histogramStride * static_cast<std::size_t>(threads), 0.0);
    }
  }
  double* histogram(int thread) { return histograms.data() + histogramStride * static_cast<std::size_t>(thread); }
};

#endif
