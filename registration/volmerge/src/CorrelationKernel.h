#ifndef VOLMERGE_CORRELATIONKERNEL_H
#define VOLMERGE_CORRELATIONKERNEL_H

#include <omp.h>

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
// The reference slices are shared in contiguous blocks of ceil(nz / T)
// among the T threads of the team (thread t takes block t). T is the team
// the run time actually gives, read inside the region, so that every slice
// is walked even when the team is smaller than `threads`. Each thread keeps
// private totals; after the join they are added into the metric in thread
// order, so for a given team size the result does not depend on timing.
template <class R, class M>
void accumulateCorrelationSums(const R* reference, const M* model, const KernelGrid& g,
                               WbRegCorrelationRatio* metric, KernelWorkspace& workspace, int threads) {
  double refMin, refMax, modelMin, modelMax, meanA, meanB;
  metric->getRanges(refMin, refMax, modelMin, modelMax);
  metric->getLastMeanValues(meanA, meanB);
  if (threads < 1) threads = 1;
  workspace.prepareTotals(threads);
  KernelTotals* totals = workspace.totals.data();

  const std::int64_t nx = g.refDims[0], ny = g.refDims[1];
  const int nz = g.refDims[2];
  const ModelSampler<M> sample(model, g.modelDims);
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
        RowSpan span = clipRow(g, static_cast<int>(y), static_cast<int>(z));
        const R* row = reference + (z * ny + y) * nx;
        for (std::int64_t x = span.first; x <= span.last; ++x) {
          const double a = static_cast<double>(row[x]);
          const double b = sample(span.position);
          for (int k = 0; k < 3; ++k) span.position[k] += g.step[k];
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

#endif
