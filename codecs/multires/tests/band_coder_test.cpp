#include <gtest/gtest.h>

#include <random>

#include "core/band_coder.h"
#include "test_support.h"

namespace zv::multires {
namespace {

using testing::toBytes;

Picture<float> bandOf(int rows, int columns, const std::vector<float>& v) {
    Picture<float> p(rows, columns);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) p(r, c) = v[size_t(r) * columns + c];
    return p;
}

// The blocks a band coder wrote, decoded back to plain values.
template <typename Encode>
std::vector<int32_t> codedValues(Encode encode, int B, int blocks) {
    std::vector<uint32_t> words;
    BitWriter w(words);
    BandScratch scratch;
    encode(w, scratch);
    w.flush();
    const auto bytes = toBytes(words);
    CallState call;
    BitReader r(bytes.data(), int64_t(bytes.size()), 0, call);
    std::vector<int32_t> out(size_t(B) * blocks);
    for (int b = 0; b < blocks; ++b) decodeBlock(out.data() + size_t(b) * B, B, r, scratch.block);
    EXPECT_EQ(call.counter, int32_t(bytes.size())) << "the blocks end in the last word";
    return out;
}

TEST(LowresCoder, ResidualsFollowTheGradientRule) {
    struct Case {
        const char* what;
        int side;
        std::vector<float> band;
        std::vector<int32_t> residuals;
    } cases[] = {
        // N ties NE at (2,0): N; NE wins at (2,1) and (3,0); N at (2,2); NW at (3,3).
        {"side 4",
         4,
         {10, 12, 15, 15, 11, 14, 15, 30, 13, 14, 14, 17, 6, 20, 8, 9},
         {10, 2, 3, 0, 11, 3, 1, 15, 2, -1, -1, 3, -8, 6, -6, -5}},
        // (2,2): W and N tie at 2, NW is 3: W.
        {"side 3", 3, {5, 1, 5, 1, 2, 7, 3, 5, 9}, {5, -4, 4, 1, 1, 5, 1, 3, 4}},
        {"side 1", 1, {-37}, {-37}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto band = bandOf(c.side, c.side, c.band);
        const int B = 8 * c.side;
        auto coded = codedValues([&](BitWriter& w, BandScratch& s) { lowresEncode(band, B, w, s); }, B, 1);
        auto expected = c.residuals;
        expected.resize(B, 0);  // padding
        EXPECT_EQ(coded, expected);
    }
}

TEST(HiresCoder, BandsAreCutIntoPaddedBlocksOfEightRows) {
    std::vector<float> v(144);
    for (size_t i = 0; i < v.size(); ++i) v[i] = float(int(i % 7) - 3);
    const auto band = bandOf(12, 12, v);
    auto coded = codedValues([&](BitWriter& w, BandScratch& s) { hiresEncode(band, 96, w, s); }, 96, 2);
    for (size_t i = 0; i < 192; ++i) EXPECT_EQ(coded[i], i < 144 ? int32_t(v[i]) : 0) << i;
}

TEST(BandCoders, RandomBandsRoundTrip) {
    std::mt19937 rng(3);
    for (int side : {1, 2, 3, 5, 8, 16, 33, 64}) {
        for (int spread : {1, 40, 1 << 20}) {
            SCOPED_TRACE(::testing::Message() << "side " << side << " spread " << spread);
            std::vector<float> v(size_t(side) * side);
            for (auto& x : v) x = float(int32_t(rng() % (2 * spread + 1)) - spread);
            const auto band = bandOf(side, side, v);
            ASSERT_TRUE(lowresIsExact(band));
            const int B = 8 * side;
            std::vector<uint32_t> words;
            BitWriter w(words);
            BandScratch scratch;
            lowresEncode(band, B, w, scratch);
            hiresEncode(band, B, w, scratch);
            w.flush();
            const auto bytes = toBytes(words);
            CallState call;
            BitReader r(bytes.data(), int64_t(bytes.size()), 0, call);
            Picture<float> low(side, side), high(side, side);
            lowresDecode(low, B, r, scratch);
            hiresDecode(high, B, r, scratch);
            for (int i = 0; i < side * side; ++i) {
                ASSERT_EQ(low(i / side, i % side), v[i]) << i;
                ASSERT_EQ(high(i / side, i % side), v[i]) << i;
            }
            EXPECT_EQ(call.counter, int32_t(bytes.size()));
        }
    }
}

TEST(LowresCoder, ExactnessCheckFindsResidualsFloatsCannotCarry) {
    struct Case {
        std::vector<float> row;
        bool exact;
    } cases[] = {
        {{1.0f, 16777216.0f}, true},
        {{1.0f, 16777218.0f}, false},              // residual 2^24 + 1 rounds to 2^24
        {{-1073741824.0f, 1073741824.0f}, false},  // residual 2^31 does not fit an int
        {{2147483648.0f}, false},
        {{-2147483520.0f, -2147483520.0f}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row[0]);
        EXPECT_EQ(lowresIsExact(bandOf(1, int(c.row.size()), c.row)), c.exact);
    }
}

}  // namespace
}  // namespace zv::multires
