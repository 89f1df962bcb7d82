#include "core/quantizer.h"

#include <cmath>

#include "core/codec_types.h"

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

void quantizeBand(const Picture<float>& source, Picture<float>& target, double step) {
    for (int r = 0; r < source.height(); ++r) {
        const float* in = source.row(r);
        float* out = target.row(r);
        for (int c = 0; c < source.width(); ++c)
            out[c] = static_cast<float>(floorExact(static_cast<double>(in[c]) / step + 0.5));
    }
}

void quantizeSubbands(const SubbandPyramid& source, SubbandPyramid& target, int levels, double step) {
    forEachCodedBand(levels, [&](int l, int e) { quantizeBand(source[l][e], target[l][e], step); });
}

void dequantizeSubbands(const SubbandPyramid& source, SubbandPyramid& target, int levels, double step) {
    forEachCodedBand(levels, [&](int l, int e) {
        const Picture<float>& in = source[l][e];
        Picture<float>& out = target[l][e];
        for (int r = 0; r < in.height(); ++r) {
            const float* a = in.row(r);
            float* b = out.row(r);
            for (int c = 0; c < in.width(); ++c) b[c] = static_cast<float>(static_cast<double>(a[c]) * step);
        }
    });
}

}  // namespace zv::multires
