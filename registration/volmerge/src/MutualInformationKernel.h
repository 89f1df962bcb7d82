#ifndef VOLMERGE_MUTUALINFORMATIONKERNEL_H
#define VOLMERGE_MUTUALINFORMATIONKERNEL_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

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
// cell stays below voxels * 2^k * (1 + 2^-k) < 2^63), and at most 2^51.
inline int histogramScaleBits(std::int64_t voxels) {
  int bits = 0;
  while (bits < 62 && (std::int64_t(1) << bits) <= voxels) ++bits;  // voxels < 2^bits
  return std::min(51, 61 - bits);
}

// x in [0, 2^52) rounded to the nearest integer (ties to even): adding
// 2^52 leaves the integer in the low bits of the double.
VOLMERGE_ALWAYS_INLINE std::int64_t roundWeight(double x) {
  const double y = x + 4503599627370496.0;
  std::int64_t bits;
  std::memcpy(&bits, &y, sizeof bits);
  return bits - std::int64_t(0x4330000000000000);
}

// What the histogram needs of a run of pairs: per pair the cell of its
// lower bins and the four scaled integer weights (r0m0 goes to the cell,
// r1m0 to the next reference bin, r0m1 to the next model bin, r1m1 to
// both).
struct BinParams {
  double refMin, refScale, modelMin, modelScale;
  int refBins, modelBins;
  double scale;  // 2^k
};
struct BinRun {
  std::int32_t cell[KernelRunLength];
  std::int64_t r0m0[KernelRunLength], r1m0[KernelRunLength], r0m1[KernelRunLength], r1m1[KernelRunLength];
};

// Pair i of a run: reference value r, model sample m.
VOLMERGE_ALWAYS_INLINE void binPair(double r, double m, const BinParams& p, BinRun& out, int i) {
  const BinWeights ri = binWeights((r - p.refMin) * p.refScale, p.refBins);
  const BinWeights mj = binWeights((m - p.modelMin) * p.modelScale, p.modelBins);
  const double s0 = ri.w0 * p.scale, s1 = ri.w1 * p.scale;
  out.cell[i] = static_cast<std::int32_t>(ri.index * p.modelBins + mj.index);
  out.r0m0[i] = roundWeight(mj.w0 * s0);
  out.r1m0[i] = roundWeight(mj.w0 * s1);
  out.r0m1[i] = roundWeight(mj.w1 * s0);
  out.r1m1[i] = roundWeight(mj.w1 * s1);
}

#if defined(VOLMERGE_WIDE_SAMPLING)
namespace wide_sampling {

// Four voxel values as doubles.
VOLMERGE_AVX2 inline __m256d load4(const double* v) {
  return _mm256_loadu_pd(v);
}
VOLMERGE_AVX2 inline __m256d load4(const float* v) {
  return _mm256_cvtps_pd(_mm_loadu_ps(v));
}
VOLMERGE_AVX2 inline __m256d load4(const std::int32_t* v) {
  return _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v)));
}
VOLMERGE_AVX2 inline __m256d load4(const std::int16_t* v) {
  return _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v))));
}
VOLMERGE_AVX2 inline __m256d load4(const std::uint16_t* v) {
  return _mm256_cvtepi32_pd(_mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v))));
}
VOLMERGE_AVX2 inline __m256d load4(const std::uint8_t* v) {
  std::int32_t four;
  std::memcpy(&four, v, sizeof four);
  return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(four)));
}

// binWeights on four coordinates: the lower bin (as a double) and the
// upper weight a (the lower is 1 - a).
VOLMERGE_AVX2 inline void binWeights4(__m256d u, int bins, __m256d& index, __m256d& a) {
  const __m256d zero = _mm256_setzero_pd();
  const __m256d ge0 = _mm256_cmp_pd(u, zero, _CMP_GE_OQ);
  const __m256d inside = _mm256_and_pd(ge0, _mm256_cmp_pd(u, _mm256_set1_pd(double(bins - 1)), _CMP_LT_OQ));
  const __m256d t = _mm256_round_pd(u, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  index = _mm256_blendv_pd(_mm256_blendv_pd(zero, _mm256_set1_pd(double(bins - 2)), ge0), t, inside);
  a = _mm256_blendv_pd(_mm256_blendv_pd(zero, _mm256_set1_pd(1.0), ge0), _mm256_sub_pd(u, t), inside);
}

VOLMERGE_AVX2 inline __m256i roundWeight4(__m256d x) {
  const __m256d magic = _mm256_set1_pd(4503599627370496.0);
  return _mm256_sub_epi64(_mm256_castpd_si256(_mm256_add_pd(x, magic)), _mm256_castpd_si256(magic));
}

// binPair for pairs 0..count-1, four at a time; returns how many it did (a
// multiple of four). Same operations as binPair, so the same bits.
template <class R>
VOLMERGE_AVX2 int binRun(const R* r, const double* m, int count, const BinParams& p, BinRun& out) {
  const __m256d one = _mm256_set1_pd(1.0), scale = _mm256_set1_pd(p.scale);
  const __m256d refMin = _mm256_set1_pd(p.refMin), refScale = _mm256_set1_pd(p.refScale);
  const __m256d modelMin = _mm256_set1_pd(p.modelMin), modelScale = _mm256_set1_pd(p.modelScale);
  const __m128i modelBins = _mm_set1_epi32(p.modelBins);
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    __m256d ri, ra, mi, ma;
    binWeights4(_mm256_mul_pd(_mm256_sub_pd(load4(r + i), refMin), refScale), p.refBins, ri, ra);
    binWeights4(_mm256_mul_pd(_mm256_sub_pd(_mm256_loadu_pd(m + i), modelMin), modelScale), p.modelBins, mi, ma);
    const __m256d s0 = _mm256_mul_pd(_mm256_sub_pd(one, ra), scale), s1 = _mm256_mul_pd(ra, scale);
    const __m256d mw0 = _mm256_sub_pd(one, ma);
    const __m128i cell = _mm_add_epi32(_mm_mullo_epi32(_mm256_cvttpd_epi32(ri), modelBins), _mm256_cvttpd_epi32(mi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.cell + i), cell);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.r0m0 + i), roundWeight4(_mm256_mul_pd(mw0, s0)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.r1m0 + i), roundWeight4(_mm256_mul_pd(mw0, s1)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.r0m1 + i), roundWeight4(_mm256_mul_pd(ma, s0)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.r1m1 + i), roundWeight4(_mm256_mul_pd(ma, s1)));
  }
  return i;
}

}  // namespace wide_sampling
#endif

// binPair for pairs 0..count-1 (reference values r, model samples m);
// `wide` as for ModelSampler::sampleRun.
template <class R>
void binRun(const R* r, const double* m, int count, const BinParams& p, BinRun& out, bool wide) {
  int i = 0;
#if defined(VOLMERGE_WIDE_SAMPLING)
  if (wide) i = wide_sampling::binRun(r, m, count, p, out);
#else
  (void)wide;
#endif
  for (; i < count; ++i) binPair(static_cast<double>(r[i]), m[i], p, out, i);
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
// is w * 2^k rounded, k from histogramScaleBits): integer sums are exact, so
// the merged histogram is the same bits whatever the thread count and
// whichever thread took which chunk. The histogram added to the metric's is
// the merged integers times 2^-k. Histograms cost memory and merging, so
// no more threads take part than leave every thread about twice as many
// reference voxels as cells.
template <class R, class M>
void accumulateJointHistogram(const R* reference, const M* model, const KernelGrid& g, WbRegMutualInformation* metric,
                              KernelWorkspace& workspace, int threads) {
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
  const BinParams params{refMin, refScale, modelMin, modelScale, refBins, modelBins, std::ldexp(1.0, scaleBits)};
  const std::int64_t mb = modelBins;
  const ModelSampler<M> sample(model, g.modelDims);
  const bool wide = wideSamplingAvailable();

  auto chunkHistogram = [&](int chunk, int slot, bool first) {
    std::int64_t* h = workspace.histogram(slot);
    if (first) std::fill(h, h + cells, std::int64_t(0));
    KernelTotals local;
    double samples[KernelRunLength];
    BinRun bins;
    for (std::int64_t z = plan.zBegin(chunk); z < plan.zEnd(chunk, nz); ++z) {
      for (std::int64_t y = 0; y < ny; ++y) {
        local.samplesTotal += nx;
        const RowSpan span = clipRow(g, static_cast<int>(y), static_cast<int>(z));
        if (span.last < span.first) continue;
        local.samples += span.last - span.first + 1;
        const R* row = reference + (z * ny + y) * nx;
        for (std::int64_t x0 = span.first; x0 <= span.last; x0 += KernelRunLength) {
          const std::int64_t left = span.last - x0 + 1;
          const int count = static_cast<int>(left < KernelRunLength ? left : KernelRunLength);
          sample.sampleRun(span.position, g.step, x0 - span.first, count, samples, wide);
          binRun(row + x0, samples, count, params, bins, wide);
          for (int i = 0; i < count; ++i) {
            std::int64_t* cell = h + bins.cell[i];
            cell[0] += bins.r0m0[i];
            cell[mb] += bins.r1m0[i];
            cell[1] += bins.r0m1[i];
            cell[mb + 1] += bins.r1m1[i];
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
