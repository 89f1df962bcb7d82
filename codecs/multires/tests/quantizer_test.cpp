#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "core/codec_types.h"
#include "core/quantizer.h"

namespace zv::multires {
namespace {

TEST(Quantizer, StepFromRangeAndDivisor) {
    struct Case {
        int64_t range;
        int32_t quantif;
        int32_t step;
    } cases[] = {
        {255, 4, 63},
        {1000, 3, 100},
        {65535, 7, 42},
        {255, 1, 255},
        {0, 1, 0},
        // Capped range below quantif: at least 1, so the image is not coded as zeros.
        {299, 300, 1},
        {65535, 301, 1},
        {1, 1000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.range << " / " << c.quantif);
        EXPECT_EQ(quantizationStep(c.range, c.quantif), c.step);
    }
    EXPECT_EQ(stepCode(63.0), 630000u);
    EXPECT_EQ(stepCode(300.0), 3000000u);
    for (int s = 0; s <= 300; ++s) EXPECT_EQ(stepFromCode(stepCode(s)), double(s));
}

TEST(Quantizer, RoundsHalvesUpAndScalesBack) {
    Picture<float> in(1, 6), out(1, 6);
    const float x[] = {14.99f, 15.0f, -15.0f, -15.01f, 0.0f, 4.99f};
    const float q[] = {1, 2, -1, -2, 0, 0};
    for (int i = 0; i < 6; ++i) in(i) = x[i];
    quantizeBand(in, out, 10.0, 1);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out(i), q[i]) << x[i];

    SubbandPyramid p = allocatePyramid(8, 3);
    for (int l = 1; l <= 3; ++l)
        for (auto& e : p[l]) e.fill(3.0f);
    dequantizeSubbands(p, p, 3, 63.0, 1);
    EXPECT_EQ(p[3][0](0, 0), 189.0f);
    EXPECT_EQ(p[1][1](2, 3), 189.0f);
    EXPECT_EQ(p[1][0](0, 0), 3.0f);  // the lower approximations are not carried
}

TEST(Quantizer, InlineFloorMatchesTheLibrary) {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> xs = {0.0,
                              -0.0,
                              0.5,
                              -0.5,
                              -1.0,
                              -1.5,
                              2.999999,
                              -2.000001,
                              4503599627370495.5,
                              -4503599627370495.5,
                              4503599627370496.0,
                              1e300,
                              -1e300,
                              inf,
                              -inf};
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> d(-1e7, 1e7);
    for (int i = 0; i < 10000; ++i) xs.push_back(d(rng));
    for (double x : xs) {
        const double a = floorExact(x), b = std::floor(x);
        EXPECT_EQ(a, b) << x;
        EXPECT_EQ(std::signbit(a), std::signbit(b)) << x;
    }
    EXPECT_TRUE(std::isnan(floorExact(std::nan(""))));
}

}  // namespace
}  // namespace zv::multires
