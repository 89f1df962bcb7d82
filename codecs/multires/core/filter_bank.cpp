#include "core/filter_bank.h"

#include <cstring>
#include <stdexcept>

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

// acc[i] = float(acc[i] + tap * x[i]), the product and the sum in double.
inline void accumulate(float* acc, const float* x, float tap, int count) {
    const double t = tap;
    for (int i = 0; i < count; ++i) acc[i] = static_cast<float>(static_cast<double>(acc[i]) + t * static_cast<double>(x[i]));
}

// acc[i] = float(acc[i] + (d * high[i] + c * low[i])), in double.
inline void accumulatePair(float* acc, const float* high, float d, const float* low, float c, int count) {
    const double dd = d, cc = c;
    for (int i = 0; i < count; ++i)
        acc[i] = static_cast<float>(static_cast<double>(acc[i]) +
                                    (dd * static_cast<double>(high[i]) + cc * static_cast<double>(low[i])));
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
// for even t and odd[k + 3 - (t-1)/2] for odd t.
template <typename Get>
void analyseLine(Get get, const FilterSet& f, int n, float* y, FilterScratch& s) {
    const int h = n / 2;
    float* even = sized(s.even, h + 4);
    float* odd = sized(s.odd, h + 4);
    for (int m = 0; m < h + 4; ++m) {
        even[m] = get(wrap(2 * static_cast<int64_t>(m) - 8, n));
        odd[m] = get(wrap(2 * static_cast<int64_t>(m) - 7, n));
    }
    float* low = y;
    float* high = y + h;
    std::fill(low, low + h, 0.0f);
    std::fill(high, high + h, 0.0f);
    for (int t = 0; t < 8; ++t) {
        const float* src = (t % 2 == 0) ? even + 4 - t / 2 : odd + 3 - (t - 1) / 2;
        accumulate(low, src, f.L[t], h);
        accumulate(high, src, f.H[t], h);
    }
}

// Synthesis of one line: low(j) = lowAt(j mod h), high(j) = highAt(j mod h).
// acc[2k + p] sums, for t = 0..3, D[2t+p] high(k-t) + C[2t+p] low(k-t); then
// x[i] = acc[(i + 7) mod n].
template <typename LowAt, typename HighAt>
void synthesiseLine(LowAt lowAt, HighAt highAt, const FilterSet& f, int n, float* x, FilterScratch& s) {
    const int h = n / 2;
    // lowExt[m] = low(m - 3), m in 0..h+2.
    float* lowExt = sized(s.even, h + 3);
    float* highExt = sized(s.odd, h + 3);
    for (int m = 0; m < h + 3; ++m) {
        const int j = wrap(static_cast<int64_t>(m) - 3, h);
        lowExt[m] = lowAt(j);
        highExt[m] = highAt(j);
    }
    float* accEven = sized(s.acc, h);
    float* accOdd = sized(s.acc2, h);
    std::fill(accEven, accEven + h, 0.0f);
    std::fill(accOdd, accOdd + h, 0.0f);
    for (int t = 0; t < 4; ++t) {
        accumulatePair(accEven, highExt + 3 - t, f.D[2 * t], lowExt + 3 - t, f.C[2 * t], h);
        accumulatePair(accOdd, highExt + 3 - t, f.D[2 * t + 1], lowExt + 3 - t, f.C[2 * t + 1], h);
    }
    for (int i = 0; i < n; ++i) {
        const int a = (i + 7) % n;
        x[i] = (a % 2 == 0) ? accEven[a / 2] : accOdd[a / 2];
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

void subbandAnalysis2D(const Picture<float>& source, const FilterSet& f, SubbandLevel& target,
                       FilterScratch& scratch, const double* inputScale) {
    const int s = source.width();
    const int h = s / 2;
    float* temp = sized(scratch.temp, static_cast<size_t>(s) * s);

    // Rows: low half left, high half right.
    for (int r = 0; r < s; ++r) {
        const float* in = source.row(r);
        float* out = temp + static_cast<size_t>(r) * s;
        if (inputScale) {
            const double g = *inputScale;
            analyseLine([in, g](int i) { return static_cast<float>(g * static_cast<double>(in[i])); }, f, s, out,
                        scratch);
        } else {
            analysisFilter1D(in, f, s, out, scratch);
        }
    }

    // Columns, all at once: output row k is low vertically, row h + k high.
    float* low = sized(scratch.acc, s);
    float* high = sized(scratch.acc2, s);
    for (int k = 0; k < h; ++k) {
        std::fill(low, low + s, 0.0f);
        std::fill(high, high + s, 0.0f);
        for (int t = 0; t < 8; ++t) {
            const float* row = temp + static_cast<size_t>(wrap(2 * static_cast<int64_t>(k) - t, s)) * s;
            accumulate(low, row, f.L[t], s);
            accumulate(high, row, f.H[t], s);
        }
        std::copy_n(low, h, target[0].row(k));
        std::copy_n(low + h, h, target[2].row(k));
        std::copy_n(high, h, target[1].row(k));
        std::copy_n(high + h, h, target[3].row(k));
    }
}

void subbandSynthesis2D(Picture<float>& target, const FilterSet& f, const SubbandLevel& source,
                        FilterScratch& scratch, const float* outputScale, CallState* progress) {
    auto point = [progress] {
        if (progress) advanceState(*progress);
    };
    const int s = target.width();
    const int h = s / 2;
    float* temp = sized(scratch.temp, static_cast<size_t>(s) * s);

    // Assembling the quadrants and turning columns into rows: three progress points.
    point();
    point();
    point();
    // Columns, all at once. The low half of a column is row m of entry 0
    // (left) or entry 2 (right), the high half row m of entry 1 or entry 3.
    float* accEven = sized(scratch.acc, s);
    float* accOdd = sized(scratch.acc2, s);
    for (int k = 0; k < h; ++k) {
        std::fill(accEven, accEven + s, 0.0f);
        std::fill(accOdd, accOdd + s, 0.0f);
        for (int t = 0; t < 4; ++t) {
            const int m = wrap(static_cast<int64_t>(k) - t, h);
            for (int half = 0; half < 2; ++half) {
                const float* lowRow = source[half ? 2 : 0].row(m);
                const float* highRow = source[half ? 3 : 1].row(m);
                const int c0 = half * h;
                accumulatePair(accEven + c0, highRow, f.D[2 * t], lowRow, f.C[2 * t], h);
                accumulatePair(accOdd + c0, highRow, f.D[2 * t + 1], lowRow, f.C[2 * t + 1], h);
            }
        }
        // acc index a = 2k (even) or 2k + 1 (odd) lands on output row (a - 7) mod s.
        std::copy_n(accEven, s, temp + static_cast<size_t>(wrap(2 * static_cast<int64_t>(k) - 7, s)) * s);
        std::copy_n(accOdd, s, temp + static_cast<size_t>(wrap(2 * static_cast<int64_t>(k) - 6, s)) * s);
    }

    // Turning back and filtering the rows: two progress points.
    point();
    point();
    for (int r = 0; r < s; ++r) {
        const float* line = temp + static_cast<size_t>(r) * s;
        float* out = target.row(r);
        synthesisFilter1D(line, f, s, out, scratch);
        if (outputScale) {
            const float g = *outputScale;
            for (int i = 0; i < s; ++i) out[i] = g * out[i];
        }
    }
}

void forwardTransform(SubbandPyramid& pyramid, int levels, FilterScratch& scratch) {
    for (int l = 1; l <= levels; ++l) {
        const FilterSet& f = filterSet(l);
        // The squared gain stays in double; the scaled element is rounded to float.
        const double gg = static_cast<double>(f.gain) * static_cast<double>(f.gain);
        subbandAnalysis2D(pyramid[l - 1][0], f, pyramid[l], scratch, &gg);
    }
}

void inverseTransform(SubbandPyramid& pyramid, int levels, FilterScratch& scratch, CallState& progress) {
    for (int l = levels; l >= 1; --l) {
        advanceState(progress);
        const FilterSet& f = filterSet(l);
        const float g = f.gain * f.gain;
        subbandSynthesis2D(pyramid[l - 1][0], f, pyramid[l], scratch, &g, &progress);
    }
}

}  // namespace zv::multires
