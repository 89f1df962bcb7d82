#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "core/filter_bank.h"
#include "reference_codec.h"

namespace zv::multires {
namespace {

std::vector<float> randomLine(std::mt19937& rng, size_t n, float scale = 1000.0f) {
    std::uniform_real_distribution<float> d(-scale, scale);
    std::vector<float> v(n);
    for (auto& x : v) x = d(rng);
    return v;
}

Picture<float> pictureOf(const std::vector<float>& v, int s) {
    Picture<float> p(s, s);
    std::memcpy(p.row(0), v.data(), v.size() * sizeof(float));
    return p;
}

std::vector<float> valuesOf(const Picture<float>& p) {
    std::vector<float> v;
    for (int r = 0; r < p.height(); ++r) v.insert(v.end(), p.row(r), p.row(r) + p.width());
    return v;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(FilterBank, EachLevelRebuildsLinesUpToItsFactorAndGain) {
    const double factor[] = {-19845.0, -533.203125, -234950.625};
    std::mt19937 rng(1);
    FilterScratch scratch;
    for (int level = 1; level <= 3; ++level) {
        const FilterSet& f = filterSet(level);
        const double K = factor[level - 1];
        // The gain lies within one unit in the last place of 1 / sqrt(|K|).
        const float ideal = float(1.0 / std::sqrt(std::fabs(K)));
        EXPECT_LE(std::fabs(f.gain - ideal), std::nextafter(ideal, 1.0f) - ideal) << "level " << level;
        for (int n : {2, 4, 6, 8, 16, 30, 64}) {
            SCOPED_TRACE(::testing::Message() << "level " << level << " n " << n);
            const auto x = randomLine(rng, n);
            std::vector<float> y(n), back(n);
            analysisFilter1D(x.data(), f, n, y.data(), scratch);
            synthesisFilter1D(y.data(), f, n, back.data(), scratch);
            for (int i = 0; i < n; ++i) ASSERT_NEAR(back[i], K * x[i], 1e-4 * std::fabs(K) * 1000.0) << i;
        }
    }
}

// The fast passes (columns filtered without transposing, lines split into
// even and odd samples) must give the literal algorithm's floats exactly.
TEST(FilterBank, TwoDimensionalPassesAreBitExactToTheLiteralAlgorithm) {
    std::mt19937 rng(2);
    FilterScratch scratch;
    for (int level = 1; level <= 3; ++level) {
        const FilterSet& f = filterSet(level);
        for (int s : {2, 4, 6, 8, 16, 24, 64}) {
            SCOPED_TRACE(::testing::Message() << "level " << level << " side " << s);
            const auto x = randomLine(rng, size_t(s) * s, 1e5f);
            const double gg = double(f.gain) * double(f.gain);
            std::vector<float> scaled(x.size());
            for (size_t i = 0; i < x.size(); ++i) scaled[i] = float(gg * double(x[i]));

            SubbandLevel bands;
            for (auto& e : bands) e.resizePicture(s / 2, s / 2);
            subbandAnalysis2D(pictureOf(x, s), f, bands, scratch, &gg, 1);
            const auto expected = reference::analysis2D(scaled, s, f);
            for (int e = 0; e < 4; ++e) ASSERT_TRUE(sameBits(valuesOf(bands[e]), expected[e])) << "entry " << e;

            std::array<reference::Square, 4> parts;
            for (int e = 0; e < 4; ++e) {
                parts[e] = randomLine(rng, size_t(s / 2) * (s / 2), 1e4f);
                bands[e] = pictureOf(parts[e], s / 2);
            }
            Picture<float> target(s, s);
            const float g = f.gain * f.gain;
            CallState progress{0, 10};
            subbandSynthesis2D(target, f, bands, scratch, &g, &progress, 1);
            auto rebuilt = reference::synthesis2D(parts, s, f);
            for (auto& v : rebuilt) v = g * v;
            ASSERT_TRUE(sameBits(valuesOf(target), rebuilt));
            EXPECT_EQ(progress.state, 15);
        }
    }
}

TEST(FilterBank, ForwardThenInverseRebuildsThePicture) {
    std::mt19937 rng(4);
    for (int N : {8, 24, 64}) {
        SCOPED_TRACE(N);
        SubbandPyramid p = allocatePyramid(N, 3);
        const auto x = randomLine(rng, size_t(N) * N, 30000.0f);
        p[0][0] = pictureOf(x, N);
        FilterScratch scratch;
        forwardTransform(p, 3, scratch, 1);
        CallState progress{0, 0};
        inverseTransform(p, 3, scratch, progress, 1);
        EXPECT_EQ(progress.state, 18);
        const auto back = valuesOf(p[0][0]);
        for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(back[i], x[i], 0.05) << i;
    }
}

TEST(FilterBank, ConstantsGoToTheApproximationAndStripesToTheirDetailBand) {
    const int N = 32;
    FilterScratch scratch;
    {
        SubbandPyramid p = allocatePyramid(N, 3);
        p[0][0].fill(1000.0f);
        forwardTransform(p, 3, scratch, 1);
        const double sums[] = {-441.0, 43.75, 803.25};
        double expected = 1000.0;
        for (int l = 1; l <= 3; ++l) {
            const double gl = sums[l - 1] * filterSet(l).gain;
            expected *= gl * gl;
            for (int e = 1; e <= 3; ++e)
                for (float v : valuesOf(p[l][e])) ASSERT_NEAR(v, 0.0, 1e-2) << "level " << l << " entry " << e;
            for (float v : valuesOf(p[l][0])) ASSERT_NEAR(v, expected, 1e-4 * expected) << "level " << l;
        }
    }
    struct Case {
        const char* what;
        bool horizontal;
        int loaded;
    } cases[] = {{"horizontal stripes", true, 1}, {"vertical stripes", false, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SubbandPyramid p = allocatePyramid(N, 1);
        for (int r = 0; r < N; ++r)
            for (int col = 0; col < N; ++col) p[0][0](r, col) = ((c.horizontal ? r : col) % 2) ? 900.0f : 100.0f;
        forwardTransform(p, 1, scratch, 1);
        double energy[4] = {};
        for (int e = 1; e <= 3; ++e)
            for (float v : valuesOf(p[1][e])) energy[e] += double(v) * v;
        EXPECT_GT(energy[c.loaded], 1e3);
        for (int e = 1; e <= 3; ++e)
            if (e != c.loaded) {
                EXPECT_LT(energy[e], 1e-3 * energy[c.loaded]) << "entry " << e;
            }
    }
}

}  // namespace
}  // namespace zv::multires
