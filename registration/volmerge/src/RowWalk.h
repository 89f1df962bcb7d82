#ifndef VOLMERGE_ROWWALK_H
#define VOLMERGE_ROWWALK_H

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "KernelGrid.h"

// The per-voxel helpers must be inlined into the kernels' loops.
#if defined(__GNUC__)
#  define VOLMERGE_ALWAYS_INLINE inline __attribute__((always_inline))
#elif defined(_MSC_VER)
#  define VOLMERGE_ALWAYS_INLINE __forceinline
#else
#  define VOLMERGE_ALWAYS_INLINE inline
#endif

// The walk along one row of the reference grid that both metric kernels
// share: where the row starts in the model, which part of it lies inside
// the model, and the model's trilinear sample.

// The sampled part of one row: voxels first..last (empty when last <
// first), and the continuous model index of voxel `first`.
struct RowSpan {
  std::int64_t first;
  std::int64_t last;
  double position[3];
};

// Clips row (y, z) of the reference grid to the voxels whose model index
// lies inside the model's index ranges: on a growing or shrinking axis the
// voxel exactly on the entering face is left out and the one exactly on the
// leaving face is sampled; a constant axis is tested at the row's start. A
// start or step that is not finite samples nothing. The position of voxel
// `first` is reached from the row's start by adding the step once per
// voxel; the kernels then place voxel first + k at that position plus k
// steps (runPosition), in runs of any length with the same result.
inline RowSpan clipRow(const KernelGrid& g, int y, int z) {
  // The row's first voxel in the reference's box coordinates, formed in
  // single precision.
  const float py = static_cast<float>(y) * g.refVoxelSize[1] + g.refBox.min(1);
  const float pz = static_cast<float>(z) * g.refVoxelSize[2] + g.refBox.min(2);
  WbVec3d q;
  g.grid.multVecMatrix(WbVec3d(g.refBox.min(0), py, pz), q);

  RowSpan span{0, -1, {q[0], q[1], q[2]}};
  bool empty = false;
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(q[k]) || !std::isfinite(g.step[k])) empty = true;

  // Bounds in double, so that a bound far beyond the row cannot wrap.
  double first = 0.0;
  double last = static_cast<double>(g.refDims[0]) - 1.0;
  for (int k = 0; k < 3 && !empty; ++k) {
    const int flag = g.flags[k];
    if (flag == KernelGrid::Growing || flag == KernelGrid::Shrinking) {
      const double inv = 1.0 / g.step[k];
      const double enter = flag == KernelGrid::Growing ? g.lo[k] : g.hi[k];
      const double leave = flag == KernelGrid::Growing ? g.hi[k] : g.lo[k];
      const double a = (enter - q[k]) * inv;
      const double b = (leave - q[k]) * inv;
      if (a > 0.0) first = std::fmax(first, std::floor(a) + 1.0);
      if (b >= 0.0)
        last = std::fmin(last, std::floor(b));
      else
        empty = true;  // already beyond the leaving face (or not a number)
    } else if (flag == KernelGrid::Constant) {
      if (!(g.lo[k] <= q[k] && q[k] <= g.hi[k])) empty = true;
    }
  }
  if (empty || last < first) return span;

  span.first = static_cast<std::int64_t>(first);
  span.last = static_cast<std::int64_t>(last);
  for (std::int64_t i = 0; i < span.first; ++i)
    for (int k = 0; k < 3; ++k) span.position[k] += g.step[k];
  return span;
}

// Trilinear sampling of a model volume at continuous indices (index k at
// the centre of voxel k). Coordinates below 0 (or not a number) are taken as
// 0 and those at or beyond the last voxel as the last voxel, so any
// position reads inside the volume; at the upper faces the neighbour is the
// voxel itself. Every voxel value is converted to double before any
// arithmetic.
template <class M>
class ModelSampler {
public:
  ModelSampler(const M* voxels, const WbVec3i& dims)
      : voxels_(voxels), nx_(dims[0]), ny_(dims[1]), nz_(dims[2]), slice_(nx_ * ny_) {}

  VOLMERGE_ALWAYS_INLINE double operator()(double x, double y, double z) const {
    double fx, fy, fz;
    const std::int64_t ix = index(x, nx_, fx), iy = index(y, ny_, fy), iz = index(z, nz_, fz);
    const std::int64_t dx = ix + 1 < nx_ ? 1 : 0;
    const std::int64_t dy = iy + 1 < ny_ ? nx_ : 0;
    const std::int64_t dz = iz + 1 < nz_ ? slice_ : 0;
    const M* v = voxels_ + (iz * ny_ + iy) * nx_ + ix;
    const double v000 = static_cast<double>(v[0]), v100 = static_cast<double>(v[dx]);
    const double v010 = static_cast<double>(v[dy]), v110 = static_cast<double>(v[dy + dx]);
    const double v001 = static_cast<double>(v[dz]), v101 = static_cast<double>(v[dz + dx]);
    const double v011 = static_cast<double>(v[dz + dy]), v111 = static_cast<double>(v[dz + dy + dx]);
    const double c00 = lerp(v000, v100, fx);
    const double c10 = lerp(v010, v110, fx);
    const double c0 = lerp(c00, c10, fy);
    const double c01 = lerp(v001, v101, fx);
    const double c11 = lerp(v011, v111, fx);
    const double c1 = lerp(c01, c11, fy);
    return lerp(c0, c1, fz);
  }

  // Samples `count` consecutive voxels of a sampled run: voxel k0 + i lies
  // at start + (k0 + i) * step on each axis, and out[i] receives its
  // sample. `wide` (from wideSamplingAvailable()) lets four voxels at a
  // time go through the processor's vector unit where all their
  // neighbours lie inside the model; the results are the same bits either
  // way.
  void sampleRun(const double start[3], const double step[3], std::int64_t k0, int count, double* out, bool wide) const;

  const M* voxels() const { return voxels_; }
  std::int64_t size(int axis) const { return axis == 0 ? nx_ : axis == 1 ? ny_ : nz_; }

private:
  static VOLMERGE_ALWAYS_INLINE double lerp(double a, double b, double t) { return (b - a) * t + a; }
  // The voxel index of coordinate c on an axis of n voxels (c clamped to
  // [0, n - 1]; not a number taken as 0) and the fraction beyond it.
  static VOLMERGE_ALWAYS_INLINE std::int64_t index(double c, std::int64_t n, double& fraction) {
    c = c >= 0.0 ? c : 0.0;
    const std::int64_t i = c < static_cast<double>(n) ? static_cast<std::int64_t>(c) : n - 1;
    fraction = c - static_cast<double>(i);
    return i;
  }

  const M* voxels_;
  std::int64_t nx_, ny_, nz_, slice_;
};

// Voxels the kernels sample at a time along a row (their sample buffer is
// on the stack).
constexpr int KernelRunLength = 256;

// The position of voxel k of a run from `start` on one axis.
VOLMERGE_ALWAYS_INLINE double runPosition(double start, double step, std::int64_t k) {
  return static_cast<double>(k) * step + start;
}

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#  define VOLMERGE_WIDE_SAMPLING 1
#  include <immintrin.h>
#  define VOLMERGE_AVX2 __attribute__((target("avx2")))

// True when the processor runs the four-voxel sampling (AVX2).
inline bool wideSamplingAvailable() {
  static const bool available = __builtin_cpu_supports("avx2") != 0;
  return available;
}

namespace wide_sampling {

// Gathers with every lane enabled and a defined start value (the plain
// forms start from an undefined vector, which compilers warn about).
VOLMERGE_AVX2 inline __m256d gather4(const double* v, __m128i e) {
  const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  return _mm256_mask_i32gather_pd(_mm256_setzero_pd(), v, e, all, 8);
}
// 64 or 32 bits at v + e * Scale bytes.
template <int Scale>
VOLMERGE_AVX2 inline __m256i gather4x64(const void* v, __m128i e) {
  return _mm256_mask_i32gather_epi64(_mm256_setzero_si256(), static_cast<const long long*>(v), e,
                                     _mm256_set1_epi64x(-1), Scale);
}
template <int Scale>
VOLMERGE_AVX2 inline __m128i gather4x32(const void* v, __m128i e) {
  return _mm_mask_i32gather_epi32(_mm_setzero_si128(), static_cast<const int*>(v), e, _mm_set1_epi32(-1), Scale);
}

// The voxel at each of four element offsets and its neighbour along x
// (offset + 1), as doubles. The narrow types read both in one 32- or
// 64-bit load that never leaves the two voxels (uint8 reads the two bytes
// before as well: the caller makes sure offsets are at least 2).
template <class M>
struct Pair;
template <>
struct Pair<double> {
  static VOLMERGE_AVX2 inline void load(const double* v, __m128i e, __m256d& lo, __m256d& hi) {
    lo = gather4(v, e);
    hi = gather4(v + 1, e);
  }
};
// Four pairs of 32-bit voxels, the first of each pair in the low half and
// the second in the high half.
VOLMERGE_AVX2 inline __m256i pairs32(const void* v, __m128i e) {
  return _mm256_permutevar8x32_epi32(gather4x64<4>(v, e), _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
}
template <>
struct Pair<float> {
  static VOLMERGE_AVX2 inline void load(const float* v, __m128i e, __m256d& lo, __m256d& hi) {
    const __m256 f = _mm256_castsi256_ps(pairs32(v, e));
    lo = _mm256_cvtps_pd(_mm256_castps256_ps128(f));
    hi = _mm256_cvtps_pd(_mm256_extractf128_ps(f, 1));
  }
};
template <>
struct Pair<std::int32_t> {
  static VOLMERGE_AVX2 inline void load(const std::int32_t* v, __m128i e, __m256d& lo, __m256d& hi) {
    const __m256i p = pairs32(v, e);
    lo = _mm256_cvtepi32_pd(_mm256_castsi256_si128(p));
    hi = _mm256_cvtepi32_pd(_mm256_extracti128_si256(p, 1));
  }
};
template <>
struct Pair<std::int16_t> {
  static VOLMERGE_AVX2 inline void load(const std::int16_t* v, __m128i e, __m256d& lo, __m256d& hi) {
    const __m128i q = gather4x32<2>(v, e);
    lo = _mm256_cvtepi32_pd(_mm_srai_epi32(_mm_slli_epi32(q, 16), 16));
    hi = _mm256_cvtepi32_pd(_mm_srai_epi32(q, 16));
  }
};
template <>
struct Pair<std::uint16_t> {
  static VOLMERGE_AVX2 inline void load(const std::uint16_t* v, __m128i e, __m256d& lo, __m256d& hi) {
    const __m128i q = gather4x32<2>(v, e);
    lo = _mm256_cvtepi32_pd(_mm_and_si128(q, _mm_set1_epi32(0xffff)));
    hi = _mm256_cvtepi32_pd(_mm_srli_epi32(q, 16));
  }
};
template <>
struct Pair<std::uint8_t> {
  static VOLMERGE_AVX2 inline void load(const std::uint8_t* v, __m128i e, __m256d& lo, __m256d& hi) {
    const __m128i q = gather4x32<1>(v, _mm_sub_epi32(e, _mm_set1_epi32(2)));
    lo = _mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(q, 16), _mm_set1_epi32(0xff)));
    hi = _mm256_cvtepi32_pd(_mm_srli_epi32(q, 24));
  }
};

// The smallest element offset Pair<M> accepts.
template <class M>
constexpr int minOffset() {
  return std::is_same<M, std::uint8_t>::value ? 2 : 0;
}

VOLMERGE_AVX2 inline __m256d lerp4(__m256d a, __m256d b, __m256d t) {
  return _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(b, a), t), a);
}

// ModelSampler::sampleRun four voxels at a time; returns how many voxels
// it wrote (a multiple of four). A group with a voxel whose cell is not
// whole inside the model (or a position that is not a number) is sampled
// one voxel at a time by the scalar sampler. Same operations in the same
// order as the scalar sampler, so the same bits. The model must have fewer
// than 2^31 voxels (offsets are 32-bit).
template <class M>
VOLMERGE_AVX2 int sampleRun(const ModelSampler<M>& s, const double start[3], const double step[3], std::int64_t k0,
                            int count, double* out) {
  const M* voxels = s.voxels();
  const int nx = static_cast<int>(s.size(0)), ny = static_cast<int>(s.size(1));
  const __m256d x0 = _mm256_set1_pd(start[0]), y0 = _mm256_set1_pd(start[1]), z0 = _mm256_set1_pd(start[2]);
  const __m256d sx = _mm256_set1_pd(step[0]), sy = _mm256_set1_pd(step[1]), sz = _mm256_set1_pd(step[2]);
  const __m256d limX = _mm256_set1_pd(static_cast<double>(s.size(0) - 1));
  const __m256d limY = _mm256_set1_pd(static_cast<double>(s.size(1) - 1));
  const __m256d limZ = _mm256_set1_pd(static_cast<double>(s.size(2) - 1));
  const __m256d zero = _mm256_setzero_pd();
  const __m256d lanes = _mm256_setr_pd(0.0, 1.0, 2.0, 3.0);
  const __m128i nxv = _mm_set1_epi32(nx), nyv = _mm_set1_epi32(ny), slice = _mm_set1_epi32(nx * ny);
  const __m128i below = _mm_set1_epi32(minOffset<M>() - 1);
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m256d k = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(k0 + i)), lanes);
    const __m256d px = _mm256_add_pd(_mm256_mul_pd(k, sx), x0);
    const __m256d py = _mm256_add_pd(_mm256_mul_pd(k, sy), y0);
    const __m256d pz = _mm256_add_pd(_mm256_mul_pd(k, sz), z0);
    const __m256d inX = _mm256_and_pd(_mm256_cmp_pd(px, zero, _CMP_GE_OQ), _mm256_cmp_pd(px, limX, _CMP_LT_OQ));
    const __m256d inY = _mm256_and_pd(_mm256_cmp_pd(py, zero, _CMP_GE_OQ), _mm256_cmp_pd(py, limY, _CMP_LT_OQ));
    const __m256d inZ = _mm256_and_pd(_mm256_cmp_pd(pz, zero, _CMP_GE_OQ), _mm256_cmp_pd(pz, limZ, _CMP_LT_OQ));
    bool inside = _mm256_movemask_pd(_mm256_and_pd(_mm256_and_pd(inX, inY), inZ)) == 0xF;
    __m128i ix = _mm_setzero_si128(), iy = ix, iz = ix, e = ix;
    if (inside) {
      ix = _mm256_cvttpd_epi32(px);
      iy = _mm256_cvttpd_epi32(py);
      iz = _mm256_cvttpd_epi32(pz);
      e = _mm_add_epi32(_mm_mullo_epi32(_mm_add_epi32(_mm_mullo_epi32(iz, nyv), iy), nxv), ix);
      if (minOffset<M>() > 0) inside = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(e, below))) == 0xF;
    }
    if (!inside) {
      for (int j = 0; j < 4; ++j) {
        const std::int64_t kj = k0 + i + j;
        out[i + j] = s(runPosition(start[0], step[0], kj), runPosition(start[1], step[1], kj),
                       runPosition(start[2], step[2], kj));
      }
      continue;
    }
    const __m256d fx = _mm256_sub_pd(px, _mm256_cvtepi32_pd(ix));
    const __m256d fy = _mm256_sub_pd(py, _mm256_cvtepi32_pd(iy));
    const __m256d fz = _mm256_sub_pd(pz, _mm256_cvtepi32_pd(iz));
    const __m128i e10 = _mm_add_epi32(e, nxv), e01 = _mm_add_epi32(e, slice), e11 = _mm_add_epi32(e01, nxv);
    __m256d v000, v100, v010, v110, v001, v101, v011, v111;
    Pair<M>::load(voxels, e, v000, v100);
    Pair<M>::load(voxels, e10, v010, v110);
    Pair<M>::load(voxels, e01, v001, v101);
    Pair<M>::load(voxels, e11, v011, v111);
    const __m256d c0 = lerp4(lerp4(v000, v100, fx), lerp4(v010, v110, fx), fy);
    const __m256d c1 = lerp4(lerp4(v001, v101, fx), lerp4(v011, v111, fx), fy);
    _mm256_storeu_pd(out + i, lerp4(c0, c1, fz));
  }
  return i;
}

}  // namespace wide_sampling

#else
inline bool wideSamplingAvailable() {
  return false;
}
#endif

template <class M>
void ModelSampler<M>::sampleRun(const double start[3], const double step[3], std::int64_t k0, int count, double* out,
                                bool wide) const {
  int i = 0;
#if defined(VOLMERGE_WIDE_SAMPLING)
  if (wide && nx_ * ny_ * nz_ < (std::int64_t(1) << 31))
    i = wide_sampling::sampleRun(*this, start, step, k0, count, out);
#else
  (void)wide;
#endif
  for (; i < count; ++i) {
    const std::int64_t k = k0 + i;
    out[i] = (*this)(runPosition(start[0], step[0], k), runPosition(start[1], step[1], k),
                     runPosition(start[2], step[2], k));
  }
}

#endif
