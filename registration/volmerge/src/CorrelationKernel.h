#ifndef VOLMERGE_CORRELATIONKERNEL_H
#define VOLMERGE_CORRELATIONKERNEL_H

#include <cstdint>

#include "KernelGrid.h"
#include "RowWalk.h"
#include "wbalignkit/WbRegCorrelationRatio.h"

// Adds the counts and sums of every (reference voxel, model sample) pair of
// the reference level to the correlation metric, which the caller has
// reset. A pair counts when both values lie in the metric's ranges (bounds
// included; a value that is not a number fails); its terms are taken about
// the metric's running offsets. samplesTotal grows by every reference voxel,
// whether or not its position lies inside the model.
//
// The reference is cut into the chunks of ChunkPlan, which the workspace's
// team hands out to up to `threads` threads as they come free. Each chunk's
// sums go into its own record, and the records are added in chunk order
// after the run: the result is the same bits whatever the thread count and
// whichever thread took which chunk.
template <class R, class M>
void accumulateCorrelationSums(const R* reference, const M* model, const KernelGrid& g, WbRegCorrelationRatio* metric,
                               KernelWorkspace& workspace, int threads) {
  double refMin, refMax, modelMin, modelMax, meanA, meanB;
  metric->getRanges(refMin, refMax, modelMin, modelMax);
  metric->getLastMeanValues(meanA, meanB);
  const ChunkPlan plan(g.refDims);
  workspace.prepareTotals(plan.chunks);
  KernelTotals* totals = workspace.totals.data();

  const std::int64_t nx = g.refDims[0], ny = g.refDims[1];
  const int nz = g.refDims[2];
  const ModelSampler<M> sample(model, g.modelDims);
  const bool wide = wideSamplingAvailable();

  auto chunkSums = [&](int chunk, int, bool) {
    KernelTotals local;
    double samples[KernelRunLength];
    for (std::int64_t z = plan.zBegin(chunk); z < plan.zEnd(chunk, nz); ++z) {
      for (std::int64_t y = 0; y < ny; ++y) {
        local.samplesTotal += nx;
        const RowSpan span = clipRow(g, static_cast<int>(y), static_cast<int>(z));
        const R* row = reference + (z * ny + y) * nx;
        for (std::int64_t x0 = span.first; x0 <= span.last; x0 += KernelRunLength) {
          const std::int64_t left = span.last - x0 + 1;
          const int count = static_cast<int>(left < KernelRunLength ? left : KernelRunLength);
          sample.sampleRun(span.position, g.step, x0 - span.first, count, samples, wide);
          const R* a0 = row + x0;
          for (int i = 0; i < count; ++i) {
            const double a = static_cast<double>(a0[i]);
            const double b = samples[i];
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
    }
    totals[chunk] = local;
  };
  workspace.team.run(threads, plan.chunks, chunkSums);

  KernelTotals sum;
  for (int c = 0; c < plan.chunks; ++c) {
    sum.samples += totals[c].samples;
    sum.samplesTotal += totals[c].samplesTotal;
    sum.sumAA += totals[c].sumAA;
    sum.sumBB += totals[c].sumBB;
    sum.sumAB += totals[c].sumAB;
    sum.sumA += totals[c].sumA;
    sum.sumB += totals[c].sumB;
  }
  metric->accumulate(sum.samples, sum.samplesTotal, sum.sumAA, sum.sumBB, sum.sumAB, sum.sumA, sum.sumB);
}

#endif
