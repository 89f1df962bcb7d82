#ifndef VOLMERGE_MUTUALINFORMATIONKERNEL_H
#define VOLMERGE_MUTUALINFORMATIONKERNEL_H

#include <omp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "KernelGrid.h"
#include "RowWalk.h"
#include "wbalignkit/WbRegMutualInformation.h"

// The bin pair and weights of a bin coordinate u on an axis of `bins` bins
// (at least 2): below 0 or not a number, all weight on bin 0; from bins - 1
// on, all weight on the last bin; else split between trunc(u) and the next
// bin. The coordinate is range-tested as a double before it becomes an
// index.
struct BinWeights {
  std::int64_t index;  // the lower bin of the pair
  double w0, w1;       // weights of index and index + 1
};

inline BinWeights binWeights(double u, int bins) {
  if (!(u >= 0.0)) return {0, 1.0, 0.0};
  if (!(u < static_cast<double>(bins - 1))) return {bins - 2, 0.0, 1.0};
  const std::int64_t i = static_cast<std::int64_t>(u);
  const double a = u - static_cast<double>(i);
  return {i, 1.0 - a, a};
}

// Adds the joint histogram of every (reference voxel, model sample) pair of
// the reference level to the mutual-information metric, which the caller
// has reset, with the metric's partial-volume rule: each pair spreads
// weight 1 over the four cells around its two bin coordinates. Every pair
// whose position lies inside the model counts (samples); samplesTotal
// grows by every reference voxel.
//
// The reference slices are dealt out interleaved among the threads of the
// team (static schedule, chunk 1: thread t takes t, t + T, ...), each thread
// adding into its own histogram of the workspace. After the join the
// histograms are added into the metric's cell by cell in thread order, so
// for a given team size the result does not depend on timing.
template <class R, class M>
void accumulateJointHistogram(const R* reference, const M* model, const KernelGrid& g,
                              WbRegMutualInformation* metric, KernelWorkspace& workspace, int threads) {
  double refMin, refScale, modelMin, modelScale;
  int refBins, modelBins, histogramSize;
  metric->getParams(refMin, refScale, modelMin, modelScale, refBins, modelBins, histogramSize);
  if (threads < 1) threads = 1;
  const std::size_t cells = static_cast<std::size_t>(histogramSize);
  workspace.prepareHistograms(threads, cells);
  KernelTotals* totals = workspace.totals.data();

  const std::int64_t nx = g.refDims[0], ny = g.refDims[1];
  const int nz = g.refDims[2];
  const std::int64_t mb = modelBins;
  const ModelSampler<M> sample(model, g.modelDims);
  int team = 1;

#pragma omp parallel num_threads(threads)
  {
    const int t = omp_get_thread_num();
    if (t == 0) team = omp_get_num_threads();
    double* h = workspace.histogram(t);
    std::fill(h, h + cells, 0.0);
    KernelTotals local;

#pragma omp for schedule(static, 1) nowait
    for (int z = 0; z < nz; ++z) {
      for (std::int64_t y = 0; y < ny; ++y) {
        local.samplesTotal += nx;
        RowSpan span = clipRow(g, static_cast<int>(y), z);
        if (span.last < span.first) continue;
        local.samples += span.last - span.first + 1;
        const R* row = reference + (static_cast<std::int64_t>(z) * ny + y) * nx;
        for (std::int64_t x = span.first; x <= span.last; ++x) {
          const double m = sample(span.position);
          for (int k = 0; k < 3; ++k) span.position[k] += g.step[k];
          const double r = static_cast<double>(row[x]);
          const BinWeights ri = binWeights((r - refMin) * refScale, refBins);
          const BinWeights mj = binWeights((m - modelMin) * modelScale, modelBins);
          double* cell = h + ri.index * mb + mj.index;
          cell[0] += mj.w0 * ri.w0;
          cell[mb] += mj.w0 * ri.w1;
          cell[1] += mj.w1 * ri.w0;
          cell[mb + 1] += mj.w1 * ri.w1;
        }
      }
    }
    totals[t] = local;
  }

  double* target = metric->getHistogram()->data();
  std::int64_t samples = 0, samplesTotal = 0;
  for (int t = 0; t < team; ++t) {
    const double* h = workspace.histogram(t);
    for (std::size_t c = 0; c < cells; ++c) target[c] += h[c];
    samples += totals[t].samples;
    samplesTotal += totals[t].samplesTotal;
  }
  metric->accumulate(samples, samplesTotal);
}

#endif
