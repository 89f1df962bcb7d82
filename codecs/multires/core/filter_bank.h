// Subband filter bank: three levels of separable two-channel analysis and
// synthesis with 8-tap filters, periodic extension and a gain per level.
//
// Arithmetic is fixed: each product of two floats (or the sum of the two
// products of a synthesis step) is formed in double, added to the running
// float total in double, and the total is rounded to float after every step.
// Rows and columns are filtered in place of the transposes that the same
// per-sample arithmetic would otherwise need.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/bit_io.h"
#include "core/picture.h"

namespace zv::multires {

struct FilterSet {
    std::array<float, 8> L, H;  // analysis low- and high-pass
    std::array<float, 8> C, D;  // synthesis, applied to the low and the high half
    float gain;                 // g: the encoder and the decoder each scale by g * g
};

// Level 1 to 3.
const FilterSet& filterSet(int level);

// Entry 0: approximation; 1: high vertically, low horizontally (bottom left);
// 2: low vertically, high horizontally (top right); 3: high both ways.
using SubbandLevel = std::array<Picture<float>, 4>;
// Levels 0 to L; level l's entries have side N / 2^l; level 0 uses entry 0 only.
using SubbandPyramid = std::vector<SubbandLevel>;

SubbandPyramid allocatePyramid(int N, int levels);

// Working lines and the intermediate picture of the two-dimensional passes.
struct FilterScratch {
    std::vector<float> even, odd, acc, acc2;
    Picture<float> temp;  // the intermediate picture, used as s x s floats
};

// One line of even length n into y[0..n/2-1] (low) and y[n/2..n-1] (high).
void analysisFilter1D(const float* x, const FilterSet& f, int n, float* y, FilterScratch& scratch);
// One line back from its low and high halves.
void synthesisFilter1D(const float* y, const FilterSet& f, int n, float* x, FilterScratch& scratch);

// One level of analysis of source (square, even side) into target's four
// entries. With inputScale, each source element is first replaced by
// float(inputScale * element). threads: as parallelFor takes it; the result
// does not depend on it.
void subbandAnalysis2D(const Picture<float>& source, const FilterSet& f, SubbandLevel& target, FilterScratch& scratch,
                       const double* inputScale, int threads);

// One level of synthesis of source's four entries into target (side twice
// theirs), columns first, then rows. With outputScale, each result becomes
// float(outputScale * result). Five progress points when progress is given.
void subbandSynthesis2D(Picture<float>& target, const FilterSet& f, const SubbandLevel& source, FilterScratch& scratch,
                        const float* outputScale, CallState* progress, int threads);

// Encoder: for l = 1..levels, scale level l-1's approximation by g_l^2 (in
// double) and analyse it into level l.
void forwardTransform(SubbandPyramid& pyramid, int levels, FilterScratch& scratch, int threads);
// Decoder: for l = levels..1, a progress point, synthesis of level l into
// level l-1's approximation, then scaling by float(g_l * g_l).
void inverseTransform(SubbandPyramid& pyramid, int levels, FilterScratch& scratch, CallState& progress, int threads);

}  // namespace zv::multires
