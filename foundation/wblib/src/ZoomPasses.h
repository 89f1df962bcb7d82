#ifndef WBLIB_ZOOMPASSES_H
#define WBLIB_ZOOMPASSES_H

// The three separable passes of the kernel resampler, for one voxel type and
// one vector width.
//
// Every output value along an axis is v0 + sum_j w_j (v_j - v0), v0 being
// the value at the first tap, the terms added in tap order (a constant thus
// comes out exactly). The loops are ordered for contiguous access: along x
// several input lines are interleaved so that one tap serves all of them at
// once; along y and z one tap serves a run of a row or plane. Vectors only
// compute several values side by side, each with the scalar operations in
// the scalar order (no fused multiply-add), so every value is the same
// whatever the vector width, the loop order or the split of the work.
//
// This header is compiled once per instruction set (ZoomKernels*.cpp); its
// definitions stay local to each of those files.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "ZoomTaps.h"

namespace wbzoom {
namespace {

// N doubles side by side.
template <int N>
struct Simd;
template <>
struct Simd<2> {
  typedef double V __attribute__((vector_size(16)));
  typedef long long M __attribute__((vector_size(16)));
};
template <>
struct Simd<4> {
  typedef double V __attribute__((vector_size(32)));
  typedef long long M __attribute__((vector_size(32)));
};

// Lanes of a and b picked by constant indices (a's lanes numbered first,
// then b's).
#if defined(__clang__)
#define ZOOM_SHUFFLE(N, a, b, ...) __builtin_shufflevector(a, b, __VA_ARGS__)
#else
#define ZOOM_SHUFFLE(N, a, b, ...) __builtin_shuffle(a, b, typename Simd<N>::M{__VA_ARGS__})
#endif

// Transposes the N x N block r (r[i][k] becomes r[k][i]).
template <int N>
inline void transpose(typename Simd<N>::V* r) {
  using V = typename Simd<N>::V;
  if constexpr (N == 2) {
    const V a = ZOOM_SHUFFLE(2, r[0], r[1], 0, 2), b = ZOOM_SHUFFLE(2, r[0], r[1], 1, 3);
    r[0] = a;
    r[1] = b;
  } else {
    static_assert(N == 4, "vectors of 2 or 4 doubles");
    const V t0 = ZOOM_SHUFFLE(4, r[0], r[1], 0, 4, 2, 6), t1 = ZOOM_SHUFFLE(4, r[0], r[1], 1, 5, 3, 7);
    const V t2 = ZOOM_SHUFFLE(4, r[2], r[3], 0, 4, 2, 6), t3 = ZOOM_SHUFFLE(4, r[2], r[3], 1, 5, 3, 7);
    r[0] = ZOOM_SHUFFLE(4, t0, t2, 0, 1, 4, 5);
    r[1] = ZOOM_SHUFFLE(4, t1, t3, 0, 1, 4, 5);
    r[2] = ZOOM_SHUFFLE(4, t0, t2, 2, 3, 6, 7);
    r[3] = ZOOM_SHUFFLE(4, t1, t3, 2, 3, 6, 7);
  }
}

template <int N>
inline typename Simd<N>::V load(const double* p) {
  typename Simd<N>::V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <int N>
inline void store(double* p, typename Simd<N>::V v) {
  std::memcpy(p, &v, sizeof v);
}

// N consecutive voxels as doubles (every voxel type converts exactly).
// Integers up to 32 bits go through 32-bit integers, which the vector
// instructions convert to doubles directly.
template <int N, class T>
inline typename Simd<N>::V loadConverted(const T* p) {
  using V = typename Simd<N>::V;
  if constexpr (std::is_same_v<T, double>) {
    return load<N>(p);
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    double column[N];
    for (int k = 0; k < N; ++k) column[k] = static_cast<double>(p[k]);
    return load<N>(column);
  } else {
    typedef T Voxels __attribute__((vector_size(sizeof(T) * N)));
    Voxels v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::is_integral_v<T>) {
      typedef std::int32_t Ints __attribute__((vector_size(sizeof(std::int32_t) * N)));
      return __builtin_convertvector(__builtin_convertvector(v, Ints), V);
    } else {
      return __builtin_convertvector(v, V);
    }
  }
}

// A double rounded to the nearest T (half away from zero) and kept in T's
// range; not a number gives T's lowest value. Reals are converted as is.
template <class T>
inline T toVoxel(double v) {
  if constexpr (std::is_integral_v<T>) {
    constexpr double lo = static_cast<double>(std::numeric_limits<T>::lowest());
    constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
    // Clamping before rounding gives the same as after: rounding is monotonic
    // and keeps the integral bounds.
    double c = v >= lo ? v : lo;
    c = c <= hi ? c : hi;
    using Wide = std::conditional_t<(sizeof(T) < 4 || std::is_same_v<T, std::int32_t>), std::int32_t, std::int64_t>;
    Wide t = static_cast<Wide>(c);                       // toward zero
    const double fraction = c - static_cast<double>(t);  // exact
    t += static_cast<Wide>(fraction >= 0.5) - static_cast<Wide>(fraction <= -0.5);
    return static_cast<T>(t);
  } else {
    return static_cast<T>(v);
  }
}

// Vectors of lines resampled together along x.
constexpr int Blocks = 2;

// N voxels p[0], p[C], ..., p[(N - 1) C] as doubles.
template <int N, class T>
inline typename Simd<N>::V loadStrided(const T* p, std::size_t C) {
  double column[N];
  for (int k = 0; k < N; ++k) column[k] = static_cast<double>(p[static_cast<std::size_t>(k) * C]);
  return load<N>(column);
}

// lanes[(x + t) * L + l] = line l at x + t, for the L = Blocks * N lines
// in[l] (values C apart) and t < N.
template <int N, bool Contiguous, class T>
inline void interleave(const T* const* in, std::size_t x, std::size_t C, double* lanes) {
  using V = typename Simd<N>::V;
  constexpr int L = Blocks * N;
  V r[L];
  for (int l = 0; l < L; ++l) {
    if constexpr (Contiguous)
      r[l] = loadConverted<N>(in[l] + x);
    else
      r[l] = loadStrided<N>(in[l] + x * C, C);
  }
  for (int k = 0; k < Blocks; ++k) transpose<N>(r + k * N);
  for (int t = 0; t < N; ++t)
    for (int k = 0; k < Blocks; ++k) store<N>(lanes + (x + static_cast<std::size_t>(t)) * L + k * N, r[k * N + t]);
}

// Output x along x of the L interleaved lines, as Blocks vectors.
template <int N>
inline void xOutput(const Taps& tx, const double* lanes, int x, typename Simd<N>::V* result) {
  using V = typename Simd<N>::V;
  constexpr int L = Blocks * N;
  const std::size_t b = tx.first[static_cast<std::size_t>(x)], e = tx.first[static_cast<std::size_t>(x) + 1];
  const double* p0 = lanes + static_cast<std::size_t>(tx.index[b]) * L;
  V f[Blocks], a[Blocks];
  for (int k = 0; k < Blocks; ++k) {
    f[k] = load<N>(p0 + k * N);
    a[k] = V{};
  }
  for (std::size_t j = b; j < e; ++j) {
    const double* p = lanes + static_cast<std::size_t>(tx.index[j]) * L;
    const double w = tx.weight[j];
    for (int k = 0; k < Blocks; ++k) a[k] += w * (load<N>(p + k * N) - f[k]);
  }
  for (int k = 0; k < Blocks; ++k) result[k] = f[k] + a[k];
}

// Resamples `rows` rows of `components` interleaved values along x: row r
// starts at src + r * srcStride and at out + r * outStride (doubles).
// `lanes` holds nx * Blocks * N doubles: Blocks * N input lines at a time,
// interleaved so that one tap is Blocks vectors.
template <int N, class T>
void xPass(const Taps& tx, const T* src, std::size_t srcStride, int rows, int components, int nx, int mx, double* out,
           std::size_t outStride, double* lanes) {
  using V = typename Simd<N>::V;
  constexpr int L = Blocks * N;
  const std::size_t C = static_cast<std::size_t>(components);
  const std::size_t n = static_cast<std::size_t>(nx);
  if (tx.identity) {
    for (int r = 0; r < rows; ++r) {
      const T* in = src + srcStride * static_cast<std::size_t>(r);
      double* o = out + outStride * static_cast<std::size_t>(r);
      for (std::size_t k = 0; k < n * C; ++k) o[k] = static_cast<double>(in[k]);
    }
    return;
  }
  const int lines = rows * components;
  for (int g = 0; g < lines; g += L) {
    // Spare lanes repeat the last line and write the same values for it.
    const int used = std::min(L, lines - g);
    const T* in[L];
    double* o[L];
    for (int l = 0; l < L; ++l) {
      const int at = g + std::min(l, used - 1);
      const std::size_t r = static_cast<std::size_t>(at / components), c = static_cast<std::size_t>(at % components);
      in[l] = src + srcStride * r + c;
      o[l] = out + outStride * r + c;
    }
    std::size_t x = 0;
    if (C == 1) {
      for (; x + N <= n; x += N) interleave<N, true>(in, x, C, lanes);
    } else {
      for (; x + N <= n; x += N) interleave<N, false>(in, x, C, lanes);
    }
    for (; x < n; ++x)
      for (int l = 0; l < L; ++l) lanes[x * L + static_cast<std::size_t>(l)] = static_cast<double>(in[l][x * C]);
    // N outputs at a time, turned back into runs of N values per line.
    int m = 0;
    if (C == 1) {
      for (; m + N <= mx; m += N) {
        V result[N][Blocks];
        for (int t = 0; t < N; ++t) xOutput<N>(tx, lanes, m + t, result[t]);
        for (int k = 0; k < Blocks; ++k) {
          V run[N];
          for (int t = 0; t < N; ++t) run[t] = result[t][k];
          transpose<N>(run);
          for (int i = 0; i < N; ++i) store<N>(o[k * N + i] + m, run[i]);
        }
      }
    }
    for (; m < mx; ++m) {
      V result[Blocks];
      xOutput<N>(tx, lanes, m, result);
      const std::size_t at = static_cast<std::size_t>(m) * C;
      for (int l = 0; l < L; ++l) o[l][at] = result[l / N][l % N];
    }
  }
}

// N values into N voxels of type T, as toVoxel makes each (for doubles,
// the values themselves).
template <int N, class T>
inline void storeVoxels(T* out, typename Simd<N>::V v) {
  using V = typename Simd<N>::V;
  using M = typename Simd<N>::M;
  if constexpr (std::is_same_v<T, double>) {
    store<N>(out, v);
  } else if constexpr (std::is_same_v<T, float>) {
    typedef float Floats __attribute__((vector_size(sizeof(float) * N)));
    const Floats f = __builtin_convertvector(v, Floats);
    std::memcpy(out, &f, sizeof f);
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {  // beyond 32-bit signed integers
    for (int k = 0; k < N; ++k) out[k] = toVoxel<T>(v[k]);
  } else {
    // Clamp (not a number to the lowest value), truncate, then step away
    // from zero where the dropped fraction is a half or more.
    typedef std::int32_t Ints __attribute__((vector_size(sizeof(std::int32_t) * N)));
    typedef T Voxels __attribute__((vector_size(sizeof(T) * N)));
    const V lo = V{} + static_cast<double>(std::numeric_limits<T>::lowest());
    const V hi = V{} + static_cast<double>(std::numeric_limits<T>::max());
    const M above = (M)(v >= lo);
    V c = (V)((above & (M)v) | (~above & (M)lo));
    const M below = (M)(c <= hi);
    c = (V)((below & (M)c) | (~below & (M)hi));
    Ints t = __builtin_convertvector(c, Ints);
    const V fraction = c - __builtin_convertvector(t, V);
    t = t - __builtin_convertvector((M)(fraction >= 0.5), Ints) + __builtin_convertvector((M)(fraction <= -0.5), Ints);
    const Voxels r = __builtin_convertvector(t, Voxels);
    std::memcpy(out, &r, sizeof r);
  }
}

// out[k] = v0[k] + sum_j w_j (rows[j][k] - v0[k]) for k < n, v0 being the
// row of the first tap, made a voxel of type Out as toVoxel does: the
// combination along y (Out double) and along z. `rowOf(i)` gives the n
// values of input index i. 4N values at a time are carried through all taps
// in registers.
template <int N, class RowOf, class Out>
void combineRows(const Taps& taps, int i, std::size_t n, RowOf rowOf, Out* out) {
  using V = typename Simd<N>::V;
  const std::size_t b = taps.first[static_cast<std::size_t>(i)], e = taps.first[static_cast<std::size_t>(i) + 1];
  const int* index = taps.index.data();
  const double* weight = taps.weight.data();
  const double* v0 = rowOf(index[b]);
  std::size_t k = 0;
  for (; k + 4 * N <= n; k += 4 * N) {
    const double* f = v0 + k;
    const V f0 = load<N>(f), f1 = load<N>(f + N), f2 = load<N>(f + 2 * N), f3 = load<N>(f + 3 * N);
    V a0 = V{}, a1 = V{}, a2 = V{}, a3 = V{};
    for (std::size_t j = b; j < e; ++j) {
      const double* v = rowOf(index[j]) + k;
      const double w = weight[j];
      a0 += w * (load<N>(v) - f0);
      a1 += w * (load<N>(v + N) - f1);
      a2 += w * (load<N>(v + 2 * N) - f2);
      a3 += w * (load<N>(v + 3 * N) - f3);
    }
    storeVoxels<N>(out + k, f0 + a0);
    storeVoxels<N>(out + k + N, f1 + a1);
    storeVoxels<N>(out + k + 2 * N, f2 + a2);
    storeVoxels<N>(out + k + 3 * N, f3 + a3);
  }
  for (; k < n; ++k) {
    double acc = 0.0;
    for (std::size_t j = b; j < e; ++j) acc += weight[j] * (rowOf(index[j])[k] - v0[k]);
    out[k] = toVoxel<Out>(v0[k] + acc);
  }
}

}  // namespace
}  // namespace wbzoom

#endif
