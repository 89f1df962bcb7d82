// The metric kernels as they were before the chunked team, kept here as
// the benchmark's "today": one contiguous block of slices per OpenMP thread
// (correlation) or slices dealt round robin (histogram), one double
// histogram per thread, positions reached by adding the step and one
// trilinear sample at a time. The row clip, the scalar sample and the bin
// weights are the library's own (unchanged).
#ifndef VOLMERGE_BENCH_TODAY_KERNELS_H
#define VOLMERGE_BENCH_TODAY_KERNELS_H

#include <omp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "KernelGrid.h"
#include "MutualInformationKernel.h"
#include "RowWalk.h"
#include "wbalignkit/WbRegCorrelationRatio.h"
#include "wbalignkit/WbRegMutualInformation.h"

namespace today {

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

// Adds the counts and sums of every (reference voxel, model sample) pair of
// the reference level to the correlation metric, which the caller has
// reset. A pair counts when both values lie in the metric's ranges (bounds
// included; a value that is not a number fails); its terms are taken about
// the metric's running offsets. samplesTotal grows by every reference voxel,
// whether or not its position lies inside the model.
//
// The reference slices are shared in contiguous blocks of ceil(nz / T)
// among the T threads of the team (thread t takes block t). T is the team
// the run time actually gives, read inside the region, so that every slice
// is walked even when the team is smaller than `threads`. Each thread keeps
// private totals; after the join they are added into the metric in thread
// order, so for a given team size the result does not depend on timing.
template <class R, class M>
void accumulateCorrelationSums(const R* reference, const M* model, const KernelGrid& g, WbRegCorrelationRatio* metric,
                               KernelWorkspace& workspace, int threads) {
  double refMin, refMax, modelMin, modelMax, meanA, meanB;
  metric->getRanges(refMin, refMax, modelMin, modelMax);
  metric->getLastMeanValues(meanA, meanB);
  if (threads < 1) threads = 1;
  workspace.prepareTotals(threads);
  KernelTotals* totals = workspace.totals.data();

  const std::int64_t nx = g.refDims[0], ny = g.refDims[1];
  const int nz = g.refDims[2];
  const ModelSampler<M> sample(model, g.modelDims);
  const double sx = g.step[0], sy = g.step[1], sz = g.step[2];
  int team = 1;

#pragma omp parallel num_threads(threads)
  {
    const int size = omp_get_num_threads();
    const int t = omp_get_thread_num();
    if (t == 0) team = size;
    const std::int64_t chunk = nz > 0 ? (static_cast<std::int64_t>(nz) + size - 1) / size : 0;
    const std::int64_t zBegin = t * chunk;
    const std::int64_t zEnd = zBegin + chunk < nz ? zBegin + chunk : nz;

    KernelTotals local;
    for (std::int64_t z = zBegin; z < zEnd; ++z) {
      for (std::int64_t y = 0; y < ny; ++y) {
        local.samplesTotal += nx;
        const RowSpan span = clipRow(g, static_cast<int>(y), static_cast<int>(z));
        const R* row = reference + (z * ny + y) * nx;
        double px = span.position[0], py = span.position[1], pz = span.position[2];
        for (std::int64_t x = span.first; x <= span.last; ++x) {
          const double a = static_cast<double>(row[x]);
          const double b = sample(px, py, pz);
          px += sx;
          py += sy;
          pz += sz;
          if (!(refMin <= a && a <= refMax && modelMin <= b && b <= modelMax)) continue;
          ++local.samples;
          const double da = a - meanA;
          const double db = b - meanB;
          local.sumAA += da * da;
          local.sumA += da;
          local.sumB += db;
          local.sumBB += db * db;
          local.sumAB += da * db;
        }
      }
    }
    totals[t] = local;
  }

  KernelTotals sum;
  for (int t = 0; t < team; ++t) {
    sum.samples += totals[t].samples;
    sum.samplesTotal += totals[t].samplesTotal;
    sum.sumAA += totals[t].sumAA;
    sum.sumBB += totals[t].sumBB;
    sum.sumAB += totals[t].sumAB;
    sum.sumA += totals[t].sumA;
    sum.sumB += totals[t].sumB;
  }
  metric->accumulate(sum.samples, sum.samplesTotal, sum.sumAA, sum.sumBB, sum.sumAB, sum.sumA, sum.sumB);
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
void accumulateJointHistogram(const R* reference, const M* model, const KernelGrid& g, WbRegMutualInformation* metric,
                              KernelWorkspace& workspace, int threads) {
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
  const double sx = g.step[0], sy = g.step[1], sz = g.step[2];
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
        const RowSpan span = clipRow(g, static_cast<int>(y), z);
        if (span.last < span.first) continue;
        local.samples += span.last - span.first + 1;
        const R* row = reference + (static_cast<std::int64_t>(z) * ny + y) * nx;
        double px = span.position[0], py = span.position[1], pz = span.position[2];
        for (std::int64_t x = span.first; x <= span.last; ++x) {
          const double m = sample(px, py, pz);
          px += sx;
          py += sy;
          pz += sz;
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

}  // namespace today

#endif
