#include "core/filter_bank.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "core/target_clones.h"
#include "core/thread_pool.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define ZV_AVX2_KERNELS 1
#else
#define ZV_AVX2_KERNELS 0
#endif

namespace zv::multires {

namespace {

float fromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

FilterSet makeSet(std::array<float, 8> L, std::array<float, 8> H, uint32_t gainBits) {
    FilterSet f{L, H, {}, {}, fromBits(gainBits)};
    for (int t = 0; t < 8; ++t) {
        f.C[t] = (t % 2 == 0) ? -H[t] : H[t];  // (-1)^(t+1) H[t]
        f.D[t] = (t % 2 == 0) ? L[t] : -L[t];  // (-1)^t L[t]
    }
    return f;
}

const std::array<FilterSet, 3> kFilters = {
    makeSet({6, 15, -46.5f, -195, -195, -46.5f, 15, 6}, {-4, -10, -1, 50, -50, 1, 10, 4}, 0x3BE89B9Cu),
    makeSet({2.5f, -5.625f, 2.34375f, 22.65625f, 22.65625f, 2.34375f, -5.625f, 2.5f},
            {-0.5f, 1.125f, 2.53125f, -11.28125f, 11.28125f, -2.53125f, -1.125f, 0.5f}, 0x3D316238u),
    makeSet({-6, -25.5f, 19.125f, 414, 414, 19.125f, -25.5f, -6}, {8, 34, 38.5f, -280, 280, -38.5f, -34, -8},
            0x3B073463u),
};

// The iterations of the kernels below are independent outputs: let the
// compiler run them side by side. Each output's own steps keep their order.
// (Clang vectorises them with its own overlap checks.)
#if defined(__GNUC__) && !defined(__clang__)
#define ZV_INDEPENDENT_ITERATIONS _Pragma("GCC ivdep")
#else
#define ZV_INDEPENDENT_ITERATIONS
#endif

// The kernels are built twice, for plain x86-64 (SSE2 doubles) and for AVX2
// (four doubles a step), and the loader picks one for the processor. Both
// run the same IEEE double operations in the same order (contraction into
// fused multiply-adds is off), so their results are identical.
#define ZV_KERNEL_CLONES ZV_TARGET_CLONES("avx2", "default")

// One step of a filter sum: float(total + product), the sum in double.
inline float step(float total, double product) { return static_cast<float>(static_cast<double>(total) + product); }

// low[i] = sum over t = 0..7 of L[t] x src[t][i], high[i] the same with H,
// each product and sum in double and the total rounded to float after every
// tap. The taps are written out so that the loop over i vectorises.
ZV_KERNEL_CLONES
void analysisKernelGeneric(const float* const src[8], const FilterSet& f, float* low, float* high, int count) {
    const float *s0 = src[0], *s1 = src[1], *s2 = src[2], *s3 = src[3];
    const float *s4 = src[4], *s5 = src[5], *s6 = src[6], *s7 = src[7];
    const double L0 = f.L[0], L1 = f.L[1], L2 = f.L[2], L3 = f.L[3], L4 = f.L[4], L5 = f.L[5], L6 = f.L[6], L7 = f.L[7];
    const double H0 = f.H[0], H1 = f.H[1], H2 = f.H[2], H3 = f.H[3], H4 = f.H[4], H5 = f.H[5], H6 = f.H[6], H7 = f.H[7];
    ZV_INDEPENDENT_ITERATIONS
    for (int i = 0; i < count; ++i) {
        const double x0 = s0[i], x1 = s1[i], x2 = s2[i], x3 = s3[i], x4 = s4[i], x5 = s5[i], x6 = s6[i], x7 = s7[i];
        float lo = step(0.0f, L0 * x0);
        lo = step(lo, L1 * x1);
        lo = step(lo, L2 * x2);
        lo = step(lo, L3 * x3);
        lo = step(lo, L4 * x4);
        lo = step(lo, L5 * x5);
        lo = step(lo, L6 * x6);
        low[i] = step(lo, L7 * x7);
        float hi = step(0.0f, H0 * x0);
        hi = step(hi, H1 * x1);
        hi = step(hi, H2 * x2);
        hi = step(hi, H3 * x3);
        hi = step(hi, H4 * x4);
        hi = step(hi, H5 * x5);
        hi = step(hi, H6 * x6);
        high[i] = step(hi, H7 * x7);
    }
}

// even[i] = sum over t = 0..3 of (D[2t] x high[t][i] + C[2t] x low[t][i]),
// odd[i] the same with the odd taps; the pair of products summed in double,
// added in double, the total rounded to float after every step.
ZV_KERNEL_CLONES
void synthesisKernelGeneric(const float* const low[4], const float* const high[4], const FilterSet& f, float* even,
                            float* odd, int count) {
    const float *l0 = low[0], *l1 = low[1], *l2 = low[2], *l3 = low[3];
    const float *h0 = high[0], *h1 = high[1], *h2 = high[2], *h3 = high[3];
    const double C0 = f.C[0], C1 = f.C[1], C2 = f.C[2], C3 = f.C[3], C4 = f.C[4], C5 = f.C[5], C6 = f.C[6], C7 = f.C[7];
    const double D0 = f.D[0], D1 = f.D[1], D2 = f.D[2], D3 = f.D[3], D4 = f.D[4], D5 = f.D[5], D6 = f.D[6], D7 = f.D[7];
    ZV_INDEPENDENT_ITERATIONS
    for (int i = 0; i < count; ++i) {
        const double a0 = l0[i], a1 = l1[i], a2 = l2[i], a3 = l3[i];
        const double b0 = h0[i], b1 = h1[i], b2 = h2[i], b3 = h3[i];
        float e = step(0.0f, D0 * b0 + C0 * a0);
        e = step(e, D2 * b1 + C2 * a1);
        e = step(e, D4 * b2 + C4 * a2);
        even[i] = step(e, D6 * b3 + C6 * a3);
        float o = step(0.0f, D1 * b0 + C1 * a0);
        o = step(o, D3 * b1 + C3 * a1);
        o = step(o, D5 * b2 + C5 * a2);
        odd[i] = step(o, D7 * b3 + C7 * a3);
    }
}

#if ZV_AVX2_KERNELS
// The same kernels written out for AVX2: eight outputs a step as two groups
// of four doubles, so that four rounding chains (low and high of each group)
// run side by side. The operations are those of the generic kernels (double
// product, double sum, float after every tap, no fused multiply-add), so the
// results are identical.
__attribute__((target("avx2"))) void analysisKernelAvx2(const float* const src[8], const FilterSet& f, float* low,
                                                        float* high, int count) {
    __m256d L[8], H[8];
    for (int t = 0; t < 8; ++t) {
        L[t] = _mm256_set1_pd(f.L[t]);
        H[t] = _mm256_set1_pd(f.H[t]);
    }
    const __m256d zero = _mm256_setzero_pd();
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256d xa = _mm256_cvtps_pd(_mm_loadu_ps(src[0] + i));
        __m256d xb = _mm256_cvtps_pd(_mm_loadu_ps(src[0] + i + 4));
        __m128 la = _mm256_cvtpd_ps(_mm256_add_pd(zero, _mm256_mul_pd(L[0], xa)));
        __m128 lb = _mm256_cvtpd_ps(_mm256_add_pd(zero, _mm256_mul_pd(L[0], xb)));
        __m128 ha = _mm256_cvtpd_ps(_mm256_add_pd(zero, _mm256_mul_pd(H[0], xa)));
        __m128 hb = _mm256_cvtpd_ps(_mm256_add_pd(zero, _mm256_mul_pd(H[0], xb)));
        for (int t = 1; t < 8; ++t) {
            xa = _mm256_cvtps_pd(_mm_loadu_ps(src[t] + i));
            xb = _mm256_cvtps_pd(_mm_loadu_ps(src[t] + i + 4));
            la = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(la), _mm256_mul_pd(L[t], xa)));
            lb = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(lb), _mm256_mul_pd(L[t], xb)));
            ha = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(ha), _mm256_mul_pd(H[t], xa)));
            hb = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(hb), _mm256_mul_pd(H[t], xb)));
        }
        _mm_storeu_ps(low + i, la);
        _mm_storeu_ps(low + i + 4, lb);
        _mm_storeu_ps(high + i, ha);
        _mm_storeu_ps(high + i + 4, hb);
    }
    if (i < count) {
        const float* rest[8];
        for (int t = 0; t < 8; ++t) rest[t] = src[t] + i;
        analysisKernelGeneric(rest, f, low + i, high + i, count - i);
    }
}

__attribute__((target("avx2"))) void synthesisKernelAvx2(const float* const low[4], const float* const high[4],
                                                         const FilterSet& f, float* even, float* odd, int count) {
    __m256d C[8], D[8];
    for (int t = 0; t < 8; ++t) {
        C[t] = _mm256_set1_pd(f.C[t]);
        D[t] = _mm256_set1_pd(f.D[t]);
    }
    const __m256d zero = _mm256_setzero_pd();
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        __m128 ea = _mm_setzero_ps(), eb = ea, oa = ea, ob = ea;
        for (int t = 0; t < 4; ++t) {
            const __m256d aa = _mm256_cvtps_pd(_mm_loadu_ps(low[t] + i));
            const __m256d ab = _mm256_cvtps_pd(_mm_loadu_ps(low[t] + i + 4));
            const __m256d ba = _mm256_cvtps_pd(_mm_loadu_ps(high[t] + i));
            const __m256d bb = _mm256_cvtps_pd(_mm_loadu_ps(high[t] + i + 4));
            const __m256d ca = t ? _mm256_cvtps_pd(ea) : zero, cb = t ? _mm256_cvtps_pd(eb) : zero;
            const __m256d da = t ? _mm256_cvtps_pd(oa) : zero, db = t ? _mm256_cvtps_pd(ob) : zero;
            ea = _mm256_cvtpd_ps(
                _mm256_add_pd(ca, _mm256_add_pd(_mm256_mul_pd(D[2 * t], ba), _mm256_mul_pd(C[2 * t], aa))));
            eb = _mm256_cvtpd_ps(
                _mm256_add_pd(cb, _mm256_add_pd(_mm256_mul_pd(D[2 * t], bb), _mm256_mul_pd(C[2 * t], ab))));
            oa = _mm256_cvtpd_ps(
                _mm256_add_pd(da, _mm256_add_pd(_mm256_mul_pd(D[2 * t + 1], ba), _mm256_mul_pd(C[2 * t + 1], aa))));
            ob = _mm256_cvtpd_ps(
                _mm256_add_pd(db, _mm256_add_pd(_mm256_mul_pd(D[2 * t + 1], bb), _mm256_mul_pd(C[2 * t + 1], ab))));
        }
        _mm_storeu_ps(even + i, ea);
        _mm_storeu_ps(even + i + 4, eb);
        _mm_storeu_ps(odd + i, oa);
        _mm_storeu_ps(odd + i + 4, ob);
    }
    if (i < count) {
        const float* lowRest[4];
        const float* highRest[4];
        for (int t = 0; t < 4; ++t) {
            lowRest[t] = low[t] + i;
            highRest[t] = high[t] + i;
        }
        synthesisKernelGeneric(lowRest, highRest, f, even + i, odd + i, count - i);
    }
}

const bool kHaveAvx2 = __builtin_cpu_supports("avx2");
#endif

void analysisKernel(const float* const src[8], const FilterSet& f, float* low, float* high, int count) {
#if ZV_AVX2_KERNELS
    if (kHaveAvx2) return analysisKernelAvx2(src, f, low, high, count);
#endif
    analysisKernelGeneric(src, f, low, high, count);
}

void synthesisKernel(const float* const low[4], const float* const high[4], const FilterSet& f, float* even, float* odd,
                     int count) {
#if ZV_AVX2_KERNELS
    if (kHaveAvx2) return synthesisKernelAvx2(low, high, f, even, odd, count);
#endif
    synthesisKernelGeneric(low, high, f, even, odd, count);
}

inline int wrap(int64_t i, int n) {
    const int64_t r = i % n;
    return static_cast<int>(r < 0 ? r + n : r);
}

template <typename T>
T* sized(std::vector<T>& v, size_t n) {
    if (v.size() < n) v.resize(n);
    return v.data();
}

// Analysis of one line whose samples come from get(i), i in 0..n-1.
// even[m] = x(2m - 8), odd[m] = x(2m - 7): x(2k - t) is even[k + 4 - t/2]
// for even t and odd[k + 3 - (t-1)/2] for odd t. Only the first four of
// each wrap around.
// The s x s intermediate picture of a two-dimensional pass, grown only, so
// that later (smaller) levels of a call reuse the first level's.
float* intermediate(FilterScratch& scratch, int s) {
    if (scratch.temp.size() < static_cast<size_t>(s) * static_cast<size_t>(s)) scratch.temp.resizePicture(s, s);
    return scratch.temp.row(0);
}

template <typename Get>
void analyseLine(Get get, const FilterSet& f, int n, float* y, FilterScratch& s) {
    const int h = n / 2;
    float* even = sized(s.even, h + 4);
    float* odd = sized(s.odd, h + 4);
    for (int m = 0; m < 4; ++m) {
        even[m] = get(wrap(2 * m - 8, n));
        odd[m] = get(wrap(2 * m - 7, n));
    }
    for (int m = 4; m < h + 4; ++m) {
        even[m] = get(2 * m - 8);
        odd[m] = get(2 * m - 7);
    }
    const float* src[8];
    for (int t = 0; t < 8; ++t) src[t] = (t % 2 == 0) ? even + 4 - t / 2 : odd + 3 - (t - 1) / 2;
    analysisKernel(src, f, y, y + h, h);
}

// Synthesis of one line: low(j) = lowAt(j mod h), high(j) = highAt(j mod h).
// acc[2k + p] sums, for t = 0..3, D[2t+p] high(k-t) + C[2t+p] low(k-t); then
// x[i] = acc[(i + 7) mod n], times scale when one is given.
template <typename LowAt, typename HighAt>
void synthesiseLine(LowAt lowAt, HighAt highAt, const FilterSet& f, int n, float* x, FilterScratch& s,
                    const float* scale = nullptr) {
    const int h = n / 2;
    // lowExt[m] = low(m - 3), m in 0..h+2; only the first three wrap around.
    float* lowExt = sized(s.even, h + 3);
    float* highExt = sized(s.odd, h + 3);
    for (int m = 0; m < 3; ++m) {
        const int j = wrap(m - 3, h);
        lowExt[m] = lowAt(j);
        highExt[m] = highAt(j);
    }
    for (int m = 3; m < h + 3; ++m) {
        lowExt[m] = lowAt(m - 3);
        highExt[m] = highAt(m - 3);
    }
    float* accEven = sized(s.acc, h);
    float* accOdd = sized(s.acc2, h);
    const float* low[4];
    const float* high[4];
    for (int t = 0; t < 4; ++t) {
        low[t] = lowExt + 3 - t;
        high[t] = highExt + 3 - t;
    }
    synthesisKernel(low, high, f, accEven, accOdd, h);
    // acc[2k] goes to x[(2k - 7) mod n], acc[2k + 1] to x[(2k - 6) mod n];
    // from k = 4 on neither wraps.
    const float g = scale ? *scale : 1.0f;
    const int first = std::min(h, 4);
    for (int k = 0; k < first; ++k) {
        x[wrap(2 * k - 7, n)] = scale ? g * accEven[k] : accEven[k];
        x[wrap(2 * k - 6, n)] = scale ? g * accOdd[k] : accOdd[k];
    }
    if (scale) {
        for (int k = first; k < h; ++k) {
            x[2 * k - 7] = g * accEven[k];
            x[2 * k - 6] = g * accOdd[k];
        }
    } else {
        for (int k = first; k < h; ++k) {
            x[2 * k - 7] = accEven[k];
            x[2 * k - 6] = accOdd[k];
        }
    }
}

}  // namespace

const FilterSet& filterSet(int level) {
    if (level < 1 || level > 3) throw std::logic_error("filterSet(): level out of range");
    return kFilters[level - 1];
}

SubbandPyramid allocatePyramid(int N, int levels) {
    SubbandPyramid pyramid(levels + 1);
    pyramid[0][0].resizePicture(N, N);
    for (int l = 1; l <= levels; ++l)
        for (auto& entry : pyramid[l]) entry.resizePicture(N >> l, N >> l);
    return pyramid;
}

void analysisFilter1D(const float* x, const FilterSet& f, int n, float* y, FilterScratch& scratch) {
    analyseLine([x](int i) { return x[i]; }, f, n, y, scratch);
}

void synthesisFilter1D(const float* y, const FilterSet& f, int n, float* x, FilterScratch& scratch) {
    const int h = n / 2;
    synthesiseLine([y](int j) { return y[j]; }, [y, h](int j) { return y[h + j]; }, f, n, x, scratch);
}

// Rows and columns below are each cut into pieces that threads take side by
// side: every output line depends only on its inputs, so the result is the
// same whatever the number of threads.
namespace {
// Values per piece: a piece of fewer takes about as long as handing it to
// another thread (about 40 us of filtering here); never fewer than 16 lines.
constexpr int64_t kMinValuesPerPiece = 16384;
int64_t linesPerPiece(int lineLength) { return std::max<int64_t>(16, kMinValuesPerPiece / std::max(lineLength, 1)); }
}  // namespace

void subbandAnalysis2D(const Picture<float>& source, const FilterSet& f, SubbandLevel& target, FilterScratch& scratch,
                       const double* inputScale, int threads) {
    const int s = source.width();
    const int h = s / 2;
    float* temp = intermediate(scratch, s);

    // Rows: low half left, high half right.
    parallelFor(s, threads, linesPerPiece(s), [&](int64_t begin, int64_t end) {
        FilterScratch lines;
        for (int r = static_cast<int>(begin); r < end; ++r) {
            const float* in = source.row(r);
            float* out = temp + static_cast<size_t>(r) * s;
            if (inputScale) {
                const double g = *inputScale;
                analyseLine([in, g](int i) { return static_cast<float>(g * static_cast<double>(in[i])); }, f, s, out,
                            lines);
            } else {
                analysisFilter1D(in, f, s, out, lines);
            }
        }
    });

    // Columns, a whole row of them at once: output row k is low vertically, row h + k high.
    parallelFor(h, threads, linesPerPiece(s) / 2, [&](int64_t begin, int64_t end) {
        std::vector<float> lowLine(s), highLine(s);
        float* low = lowLine.data();
        float* high = highLine.data();
        const float* rows[8];
        for (int k = static_cast<int>(begin); k < end; ++k) {
            for (int t = 0; t < 8; ++t)
                rows[t] = temp + static_cast<size_t>(wrap(2 * static_cast<int64_t>(k) - t, s)) * s;
            analysisKernel(rows, f, low, high, s);
            std::copy_n(low, h, target[0].row(k));
            std::copy_n(low + h, h, target[2].row(k));
            std::copy_n(high, h, target[1].row(k));
            std::copy_n(high + h, h, target[3].row(k));
        }
    });
}

void subbandSynthesis2D(Picture<float>& target, const FilterSet& f, const SubbandLevel& source, FilterScratch& scratch,
                        const float* outputScale, CallState* progress, int threads) {
    auto point = [progress] {
        if (progress) advanceState(*progress);
    };
    const int s = target.width();
    const int h = s / 2;
    float* temp = intermediate(scratch, s);

    // Assembling the quadrants and turning columns into rows: three progress points.
    point();
    point();
    point();
    // Columns, a whole row of them at once. The low half of a column is row m
    // of entry 0 (left) or entry 2 (right), the high half row m of entry 1 or 3.
    parallelFor(h, threads, linesPerPiece(s) / 2, [&](int64_t begin, int64_t end) {
        std::vector<float> evenLine(s), oddLine(s);
        float* accEven = evenLine.data();
        float* accOdd = oddLine.data();
        for (int k = static_cast<int>(begin); k < end; ++k) {
            for (int half = 0; half < 2; ++half) {
                const float* low[4];
                const float* high[4];
                for (int t = 0; t < 4; ++t) {
                    const int m = wrap(static_cast<int64_t>(k) - t, h);
                    low[t] = source[half ? 2 : 0].row(m);
                    high[t] = source[half ? 3 : 1].row(m);
                }
                synthesisKernel(low, high, f, accEven + half * h, accOdd + half * h, h);
            }
            // acc index a = 2k (even) or 2k + 1 (odd) lands on output row (a - 7) mod s.
            std::copy_n(accEven, s, temp + static_cast<size_t>(wrap(2 * static_cast<int64_t>(k) - 7, s)) * s);
            std::copy_n(accOdd, s, temp + static_cast<size_t>(wrap(2 * static_cast<int64_t>(k) - 6, s)) * s);
        }
    });

    // Turning back and filtering the rows: two progress points.
    point();
    point();
    parallelFor(s, threads, linesPerPiece(s), [&](int64_t begin, int64_t end) {
        FilterScratch lines;
        for (int r = static_cast<int>(begin); r < end; ++r) {
            const float* line = temp + static_cast<size_t>(r) * s;
            synthesiseLine([line](int j) { return line[j]; }, [line, h](int j) { return line[h + j]; }, f, s,
                           target.row(r), lines, outputScale);
        }
    });
}

void forwardTransform(SubbandPyramid& pyramid, int levels, FilterScratch& scratch, int threads) {
    for (int l = 1; l <= levels; ++l) {
        const FilterSet& f = filterSet(l);
        // The squared gain stays in double; the scaled element is rounded to float.
        const double gg = static_cast<double>(f.gain) * static_cast<double>(f.gain);
        subbandAnalysis2D(pyramid[l - 1][0], f, pyramid[l], scratch, &gg, threads);
    }
}

void inverseTransform(SubbandPyramid& pyramid, int levels, FilterScratch& scratch, CallState& progress, int threads) {
    for (int l = levels; l >= 1; --l) {
        advanceState(progress);
        const FilterSet& f = filterSet(l);
        const float g = f.gain * f.gain;
        subbandSynthesis2D(pyramid[l - 1][0], f, pyramid[l], scratch, &g, &progress, threads);
    }
}

}  // namespace zv::multires
