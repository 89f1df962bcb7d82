// Uniform quantisation of the subbands the stream carries, with one step
// derived from the image's value range.
#pragma once

#include <cstdint>

#include "core/filter_bank.h"

namespace zv::multires {

// The step for a value range (largest - smallest, both taken together with
// 0) and the divisor quantif >= 1: min(range, 300) / quantif in integer
// division, at least 1 when the range is above 0.
int32_t quantizationStep(int64_t range, int32_t quantif);

// The step as the header carries it: trunc(step * 10000).
uint32_t stepCode(double step);
double stepFromCode(uint32_t code);

// q = floor(x / step + 0.5) in double, stored as float. threads: as
// parallelFor takes it (rows side by side; the result does not depend on it).
void quantizeBand(const Picture<float>& source, Picture<float>& target, double step, int threads);
// Details of levels 1..levels (entries 3, 2, 1) and the last level's
// approximation; the pyramid may be both source and target.
void quantizeSubbands(const SubbandPyramid& source, SubbandPyramid& target, int levels, double step, int threads);
// x becomes float(x * step) on the same bands.
void dequantizeSubbands(const SubbandPyramid& source, SubbandPyramid& target, int levels, double step, int threads);

// Calls visit(level, entry) for every band the stream carries, in the order
// the quantiser takes them.
template <typename Visit>
void forEachCodedBand(int levels, Visit visit) {
    for (int l = 1; l <= levels; ++l)
        for (int e = 3; e >= 1; --e) visit(l, e);
    visit(levels, 0);
}

}  // namespace zv::multires
