#include "core/quantizer.h"

#include <algorithm>
#include <cmath>

#include "core/codec_types.h"
#include "core/target_clones.h"
#include "core/thread_pool.h"

namespace zv::multires {

int32_t quantizationStep(int64_t range, int32_t quantif) {
    const int64_t capped = range > 300 ? 300 : range;
    int64_t step = capped / quantif;
    // A step of 0 would code every coefficient as 0: only an image of zeros keeps it.
    if (step == 0 && range > 0) step = 1;
    return static_cast<int32_t>(step);
}

uint32_t stepCode(double step) { return static_cast<uint32_t>(std::trunc(step * 10000.0)); }

double stepFromCode(uint32_t code) { return static_cast<double>(code) / 10000.0; }

namespace {

// floor(x / step + 0.5) for a row. std::floor is floorExact (both are floor
// to the last bit); this file is built without trapping math, which only
// gives up floating-point exception flags, so the loop runs four or eight
// elements a step. Built for plain x86-64 and for AVX2, chosen at load time.
ZV_TARGET_CLONES("avx2", "default")
void quantizeRow(const float* in, float* out, int n, double step) {
    // Each element is read before it is written, so out may be in.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC ivdep
#endif
    for (int c = 0; c < n; ++c) out[c] = static_cast<float>(std::floor(static_cast<double>(in[c]) / step + 0.5));
}

}  // namespace

void quantizeBand(const Picture<float>& source, Picture<float>& target, double step, int threads) {
    const int w = source.width();
    parallelFor(source.height(), threads, std::max<int64_t>(1, 65536 / std::max(w, 1)),
                [&](int64_t begin, int64_t end) {
                    for (int r = static_cast<int>(begin); r < end; ++r) {
                        const float* in = source.row(r);
                        float* out = target.row(r);
                        quantizeRow(in, out, w, step);
                    }
                });
}

void quantizeSubbands(const SubbandPyramid& source, SubbandPyramid& target, int levels, double step, int threads) {
    forEachCodedBand(levels, [&](int l, int e) { quantizeBand(source[l][e], target[l][e], step, threads); });
}

void dequantizeSubbands(const SubbandPyramid& source, SubbandPyramid& target, int levels, double step, int threads) {
    forEachCodedBand(levels, [&](int l, int e) {
        const Picture<float>& in = source[l][e];
        Picture<float>& out = target[l][e];
        const int w = in.width();
        parallelFor(in.height(), threads, std::max<int64_t>(1, 65536 / std::max(w, 1)),
                    [&](int64_t begin, int64_t end) {
                        for (int r = static_cast<int>(begin); r < end; ++r) {
                            const float* a = in.row(r);
                            float* b = out.row(r);
                            for (int c = 0; c < w; ++c) b[c] = static_cast<float>(static_cast<double>(a[c]) * step);
                        }
                    });
    });
}

}  // namespace zv::multires
