#ifndef VOLMERGE_MUTUALINFORMATIONKERNEL_H
#define VOLMERGE_MUTUALINFORMATIONKERNEL_H

#include <algorithm>
#include <cmath>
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

VOLMERGE_ALWAYS_INLINE BinWeights binWeights(double u, int bins) {
  if (!(u >= 0.0)) return {0, 1.0, 0.0};
  if (!(u < static_cast<double>(bins - 1))) return {bins - 2, 0.0, 1.0};
  const std::int64_t i = static_cast<std::int64_t>(u);
  const double a = u - static_cast<double>(i);
  return {i, 1.0 - a, a};
}

// The power of two by which the joint histogram's weights are scaled to
// integers for `voxels` reference voxels: as fine as the cells allow
// without overflow (each pair adds at most 1 + 2^-k to the histogram, so a
// cell stays below voxels * 2^k * (1 + 2^-k) < 2^63), and at most 2^52.
inline int histogramScaleBits(std::int64_t voxels) {
  int bits = 0;
  while (bits < 62 && (std::int64_t(1) << bits) <= voxels) ++bits;  // voxels < 2^bits
  return std::min(52, 61 - bits);
}

// Adds the joint histogram of every (reference voxel, model sample) pair of
// the reference level to the mutual-information metric, which the caller
// has reset, with the metric's partial-volume rule: each pair spreads
// weight 1 over the four cells around its two bin coordinates. Every pair
// whose position lies inside the model counts (samples); samplesTotal
// grows by every reference voxel.
//
// The reference is cut into the chunks of ChunkPlan, which the workspace's
// team hands out to the threads as they come free. Each thread adds into a
// histogram of its own whose cells hold the weights as integers (a weight w
// is round(w * 2^k), k from histogramScaleBits): integer sums are exact, so
// the merged histogram is the same bits whatever the thread count and
// whichever thread took which chunk. The histogram added to the metric's is
// the merged integers times 2^-k. Histograms cost memory and merging, so
// no more threads take part than leave every thread about twice as many
// reference voxels as cells.
template <class R, class M>
void accumulateJointHistogram(const R* reference, const M* model, const KernelGrid& g,
                              WbRegMutualInformation* metric, KernelWorkspace& workspace, int threads) {
  double refMin, refScale, modelMin, modelScale;
  int refBins, modelBins, histogramSize;
  metric->getParams(refMin, refScale, modelMin, modelScale, refBins, modelBins, histogramSize);
  const std::size_t cells = static_cast<std::size_t>(histogramSize);
  const ChunkPlan plan(g.refDims);
  const std::int64_t nx = g.refDims[0], ny = g.refDims[1];
  const int nz = g.refDims[2];
  const std::int64_t voxels = nx * ny * nz;
  const std::int64_t useful = std::max<std::int64_t>(1, voxels / (2 * std::max<std::int64_t>(1, histogramSize)));
  const int slots = static_cast<int>(std::max<std::int64_t>(1, std::min<std::int64_t>({threads, plan.chunks, useful})));
  workspace.prepareTotals(plan.chunks);
  workspace.prepareHistograms(slots, cells);
  KernelTotals* totals = workspace.totals.data();

  const int scaleBits = histogramScaleBits(voxels);
  const double scale = std::ldexp(1.0, scaleBits);
  const std::int64_t mb = modelBins;
  const ModelSampler<M> sample(model, g.modelDims);
  const bool wide = wideSamplingAvailable();

  auto chunkHistogram = [&](int chunk, int slot, bool first) {
    std::int64_t* h = workspace.histogram(slot);
    if (first) std::fill(h, h + cells, std::int64_t(0));
    KernelTotals local;
    double samples[KernelRunLength];
    for (std::int64_t z = plan.zBegin(chunk); z < plan.zEnd(chunk, nz); ++z) {
      for (std::int64_t y = 0; y < ny; ++y) {
        local.samplesTotal += nx;
        const RowSpan span = clipRow(g, static_cast<int>(y), static_cast<int>(z));
        if (span.last < span.first) continue;
        local.samples += span.last - span.first + 1;
        const R* row = reference + (z * ny + y) * nx;
        for (std::int64_t x0 = span.first; x0 <= span.last; x0 += KernelRunLength) {
          const int count = static_cast<int>(span.last - x0 + 1 < KernelRunLength ? span.last - x0 + 1 : KernelRunLength);
          sample.sampleRun(span.position, g.step, x0 - span.first, count, samples, wide);
          const R* r0 = row + x0;
          for (int i = 0; i < count; ++i) {
            const double r = static_cast<double>(r0[i]);
            const BinWeights ri = binWeights((r - refMin) * refScale, refBins);
            const BinWeights mj = binWeights((samples[i] - modelMin) * modelScale, modelBins);
            // Weights at most 1, scaled below 2^52: adding 0.5 and
            // truncating rounds them to the nearest integer.
            const double s0 = ri.w0 * scale, s1 = ri.w1 * scale;
            std::int64_t* cell = h + ri.index * mb + mj.index;
            cell[0] += static_cast<std::int64_t>(mj.w0 * s0 + 0.5);
            cell[mb] += static_cast<std::int64_t>(mj.w0 * s1 + 0.5);
            cell[1] += static_cast<std::int64_t>(mj.w1 * s0 + 0.5);
            cell[mb + 1] += static_cast<std::int64_t>(mj.w1 * s1 + 0.5);
          }
        }
      }
    }
    totals[chunk] = local;
  };
  workspace.team.run(slots, plan.chunks, chunkHistogram);

  double* target = metric->getHistogram()->data();
  const double unit = std::ldexp(1.0, -scaleBits);
  std::int64_t* merged = workspace.histogram(0);
  if (plan.chunks > 0) {
    if (!workspace.team.slotUsed(0)) std::fill(merged, merged + cells, std::int64_t(0));
    for (int s = 1; s < slots; ++s) {
      if (!workspace.team.slotUsed(s)) continue;
      const std::int64_t* h = workspace.histogram(s);
      for (std::size_t c = 0; c < cells; ++c) merged[c] += h[c];
    }
    for (std::size_t c = 0; c < cells; ++c) target[c] += static_cast<double>(merged[c]) * unit;
  }
  std::int64_t samples = 0, samplesTotal = 0;
  for (int c = 0; c < plan.chunks; ++c) {
    samples += totals[c].samples;
    samplesTotal += totals[c].samplesTotal;
  }
  metric->accumulate(samples, samplesTotal);
}

#endif
