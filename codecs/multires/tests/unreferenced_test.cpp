// The helpers kept for compatibility that no codec path calls: the colour
// table, the driver helpers, the one-filter decimator and interpolator, the
// cyclic shift, the older two-dimensional analysis and picture segments.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/color_preprocess.h"
#include "core/decimator.h"
#include "core/filter_bank.h"
#include "core/interpolator.h"
#include "core/lossy_common.h"
#include "core/permute_cyclic.h"
#include "core/sb_analysis.h"

namespace zv::multires {
namespace {

Picture<float> lineOf(const std::vector<float>& v) {
    Picture<float> p(1, static_cast<int>(v.size()));
    for (size_t i = 0; i < v.size(); ++i) p(static_cast<int>(i)) = v[i];
    return p;
}

template <size_t N>
Picture<float> lineOf(const std::array<float, N>& taps) {
    return lineOf(std::vector<float>(taps.begin(), taps.end()));
}

std::vector<float> valuesOf(const Picture<float>& p) {
    std::vector<float> v;
    for (int r = 0; r < p.height(); ++r) v.insert(v.end(), p.row(r), p.row(r) + p.width());
    return v;
}

std::vector<float> randomValues(std::mt19937& rng, size_t n) {
    std::uniform_real_distribution<float> d(-1000.0f, 1000.0f);
    std::vector<float> v(n);
    for (auto& x : v) x = d(rng);
    return v;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(Picture, SegmentViewsOfRowsAndColumns) {
    struct Case {
        int rows, columns;
    };
    for (const Case& c : {Case{1, 10}, Case{10, 1}}) {
        SCOPED_TRACE(::testing::Message() << c.rows << " x " << c.columns);
        Picture<float> parent(c.rows, c.columns);
        for (int i = 0; i < 10; ++i) parent(i) = float(i);
        Picture<float> segment = parent.segmentView(3, 4);
        EXPECT_TRUE(segment.isView());
        EXPECT_EQ(segment.size(), 4u);
        EXPECT_EQ(segment.rowOffset() + segment.columnOffset(), 3);
        EXPECT_EQ(segment(0), 3.0f);
        segment(3) = -1.0f;
        EXPECT_EQ(parent(6), -1.0f);
    }
    EXPECT_THROW(Picture<float>(2, 2).segmentView(0, 1), std::logic_error);
}

// colorPreprocess writes through the table's checked row-0 access; the table
// is sized only while it is empty.
TEST(ColorTable, IdentityOrTheTablesOutOfRangeMessage) {
    struct Case {
        int rows, columns;  // 0 x 0: an empty table
        int expectedRows, expectedColumns;
        const char* error;
    };
    const Case cases[] = {
        {0, 0, 1, 256, nullptr},
        {2, 300, 2, 300, nullptr},
        {1, 10, 1, 10, "\noperator() -- out of range\nPicture size : 1x10 pel coordinate(0,10)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rows << " x " << c.columns);
        BytePicture table(c.rows, c.columns);
        if (c.error) {
            try {
                colorPreprocess(table);
                ADD_FAILURE() << "no error";
            } catch (const std::out_of_range& e) {
                EXPECT_EQ(std::string(e.what()), c.error);
            }
        } else {
            colorPreprocess(table);
            for (int i = 0; i < 256; ++i) ASSERT_EQ(table(0, i), i) << i;
        }
        EXPECT_EQ(table.height(), c.expectedRows);
        EXPECT_EQ(table.width(), c.expectedColumns);
    }
    BytePicture table(2, 3);
    EXPECT_THROW(table(-1, 0), std::out_of_range);
    EXPECT_THROW(table(2, 0), std::out_of_range);
    EXPECT_THROW(table(0, 3), std::out_of_range);
}

TEST(DriverHelpers, FatalErrorPrintsItsTextAndThrowsInsteadOfExiting) {
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(fatalError("cannot allocate the pyramid"), std::runtime_error);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ERROR : cannot allocate the pyramid\n");
}

TEST(DriverHelpers, CropKeepsTheCentreAtAMultipleOfTheLevelUnit) {
    struct Case {
        int rows, columns, levels;
        int expectedRows, expectedColumns, top, left;
    };
    const Case cases[] = {
        {16, 16, 3, 16, 16, 0, 0},  // already a multiple
        {13, 10, 2, 12, 8, 0, 1},   // an odd excess leaves the larger margin below
        {35, 19, 3, 32, 16, 1, 1}, {21, 7, 0, 21, 7, 0, 0},
        {7, 21, 3, 0, 16, 3, 2},  // smaller than one unit: no rows left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rows << " x " << c.columns << " levels " << c.levels);
        Picture<float> picture(c.rows, c.columns);
        for (int r = 0; r < c.rows; ++r)
            for (int col = 0; col < c.columns; ++col) picture(r, col) = float(r * 100 + col);
        const Picture<float> centre = cropToLevelMultiple(picture, c.levels);
        EXPECT_FALSE(centre.isView());
        ASSERT_EQ(centre.height(), c.expectedRows);
        ASSERT_EQ(centre.width(), c.expectedColumns);
        for (int r = 0; r < centre.height(); ++r)
            for (int col = 0; col < centre.width(); ++col)
                ASSERT_EQ(centre(r, col), picture(c.top + r, c.left + col)) << r << ", " << col;
    }
    EXPECT_THROW(cropToLevelMultiple(Picture<float>(8, 8), -1), std::logic_error);
}

TEST(Decimator, HandWorkedLines) {
    // out(k) = sum_j h(j) x(2k - j): 1*1 + 10*4 + 100*3, 1*3 + 10*2 + 100*1.
    Picture<float> half(1, 2);
    decimate(lineOf({1, 10, 100}), lineOf({1, 2, 3, 4}), 1, half);
    EXPECT_EQ(valuesOf(half), (std::vector<float>{341, 123}));

    // out(i) = sum over j of i's parity of h(j) x(((i - j) mod 4) / 2).
    Picture<float> full(1, 4);
    interpolate(lineOf({1, 2, 3, 4}), lineOf({10, 20}), 1, full);
    EXPECT_EQ(valuesOf(full), (std::vector<float>{10 + 60, 20 + 80, 20 + 30, 40 + 40}));

    struct Shift {
        int shift;
        std::vector<float> expected;
    };
    const Shift shifts[] = {{0, {0, 1, 2, 3, 4}},
                            {2, {3, 4, 0, 1, 2}},
                            {-1, {1, 2, 3, 4, 0}},
                            {12, {3, 4, 0, 1, 2}},
                            {-7, {2, 3, 4, 0, 1}}};
    for (const Shift& s : shifts) {
        Picture<float> out(5, 1);  // any vector shape
        permuteCyclic(lineOf({0, 1, 2, 3, 4}), s.shift, out);
        EXPECT_EQ(valuesOf(out), s.expected) << "shift " << s.shift;
    }

    std::vector<float> a = {0, 1, 2, 10, 11, 12};  // 2 rows x 3 columns
    transposePicture(a.data(), 2, 3);
    EXPECT_EQ(a, (std::vector<float>{0, 10, 1, 11, 2, 12}));
    EXPECT_EQ(decimatorSelfTest(), 1);
}

TEST(Decimator, FlagZeroOnlyPrintsTheNotice) {
    using Filter = void (*)(const Picture<float>&, const Picture<float>&, int, Picture<float>&);
    for (Filter filter : {&decimate, &interpolate}) {
        Picture<float> out = lineOf({7, 7});
        ::testing::internal::CaptureStdout();
        filter(lineOf({1, 2}), lineOf({1, 2, 3, 4}), 0, out);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Mirroirisation pas encore implementee");
        EXPECT_EQ(valuesOf(out), (std::vector<float>{7, 7}));
    }
}

// decimate() by L and by H is analysisFilter1D's low and high half, bit for
// bit; interpolating the halves by C and D, adding and turning by 7 gives the
// line back times the level's factor.
TEST(Decimator, DecimateAndInterpolateAreTheFilterBanksLines) {
    const double factor[] = {-19845.0, -533.203125, -234950.625};
    std::mt19937 rng(3);
    FilterScratch scratch;
    for (int level = 1; level <= 3; ++level) {
        const FilterSet& f = filterSet(level);
        for (int n : {2, 6, 16, 30}) {
            SCOPED_TRACE(::testing::Message() << "level " << level << " n " << n);
            const std::vector<float> x = randomValues(rng, n);
            std::vector<float> y(n);
            analysisFilter1D(x.data(), f, n, y.data(), scratch);
            Picture<float> low(1, n / 2), high(1, n / 2);
            decimate(lineOf(f.L), lineOf(x), 1, low);
            decimate(lineOf(f.H), lineOf(x), 1, high);
            ASSERT_TRUE(sameBits(valuesOf(low), std::vector<float>(y.begin(), y.begin() + n / 2)));
            ASSERT_TRUE(sameBits(valuesOf(high), std::vector<float>(y.begin() + n / 2, y.end())));

            Picture<float> fromLow(1, n), fromHigh(1, n), sum(1, n), back(1, n);
            interpolate(lineOf(f.C), low, 1, fromLow);
            interpolate(lineOf(f.D), high, 1, fromHigh);
            for (int i = 0; i < n; ++i) sum(i) = fromLow(i) + fromHigh(i);
            permuteCyclic(sum, -7, back);
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR(back(i), factor[level - 1] * x[i], 1e-4 * std::fabs(factor[level - 1]) * 1000.0) << i;
        }
    }
}

// The older analysis (rows, then the columns of each half, through views)
// gives the codec's analysis bands bit for bit, entry by entry.
TEST(SbAnalysis, BandsMatchTheCodecsAnalysis) {
    std::mt19937 rng(4);
    FilterScratch scratch;
    for (int level = 1; level <= 3; ++level) {
        const FilterSet& f = filterSet(level);
        for (int s : {2, 8, 24}) {
            SCOPED_TRACE(::testing::Message() << "level " << level << " side " << s);
            const std::vector<float> values = randomValues(rng, size_t(s) * s);
            Picture<float> image(s, s);
            std::memcpy(image.row(0), values.data(), values.size() * sizeof(float));

            SubbandLevel expected;
            for (auto& e : expected) e.resizePicture(s / 2, s / 2);
            subbandAnalysis2D(image, f, expected, scratch, nullptr, 1);
            SubbandLevel bands;  // empty: sbAnalysis sizes the entries
            sbAnalysis(image, lineOf(f.L), lineOf(f.H), 1, bands);
            for (int e = 0; e < 4; ++e) {
                ASSERT_EQ(bands[e].height(), s / 2);
                ASSERT_EQ(bands[e].width(), s / 2);
                ASSERT_TRUE(sameBits(valuesOf(bands[e]), valuesOf(expected[e]))) << "entry " << e;
            }
        }
    }
}

}  // namespace
}  // namespace zv::multires
