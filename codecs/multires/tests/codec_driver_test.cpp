#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "core/codec_driver.h"
#include "core/filter_bank.h"
#include "core/stream_format.h"
#include "test_images.h"
#include "test_support.h"

namespace zv::multires {
namespace {

using testing::Content;
using testing::makeImage;
using testing::toBytes;

CompressOutcome encode(const std::vector<int32_t>& px, int h, int w, int quantif) {
    CompressRequest q = testing::compressRequest(px, h, w, quantif);
    q.destinationLength = int64_t(1) << 40;
    return compressImage(q);
}

// Decodes from a buffer of exactly `valid` bytes, so a read past them is a sanitizer report.
DecompressOutcome decode(const std::vector<uint8_t>& stream, size_t valid, int64_t pixelsLength, int32_t state = 0) {
    std::vector<uint8_t> exact(stream.begin(), stream.begin() + valid);
    exact.shrink_to_fit();
    DecompressRequest d;
    d.bytes = exact.data();
    d.bytesLength = int64_t(exact.size());
    d.sizeCircular = int32_t(valid);
    d.state = state;
    d.pixelsLength = pixelsLength;
    d.height = -7;
    d.width = -8;
    return decompressImage(d);
}

// Largest sum of |synthesis weights| over the coded coefficients at any
// pixel: the synthesis run with absolute taps on bands of ones. A pixel's
// error is at most this times half the step, plus the floor's 1.
double errorFactor() {
    const int N = 64;
    SubbandPyramid p = allocatePyramid(N, 3);
    for (int l = 1; l <= 3; ++l)
        for (int e = (l == 3 ? 0 : 1); e <= 3; ++e) p[l][e].fill(1.0f);
    FilterScratch scratch;
    for (int l = 3; l >= 1; --l) {
        FilterSet f = filterSet(l);
        for (auto* taps : {&f.C, &f.D})
            for (auto& t : *taps) t = std::fabs(t);
        const float g = f.gain * f.gain;
        subbandSynthesis2D(p[l - 1][0], f, p[l], scratch, &g, nullptr, 1);
    }
    double most = 0;
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) most = std::max(most, double(p[0][0](r, c)));
    return most;
}

struct RoundTrip {
    int height, width, bits;
    Content content;
    int quantif;
};

void PrintTo(const RoundTrip& c, std::ostream* os) {
    *os << c.height << "x" << c.width << " " << c.bits << "-bit " << testing::contentName(c.content) << " q"
        << c.quantif;
}

class CodecRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(CodecRoundTrip, ErrorStaysWithinTheStepBound) {
    const RoundTrip c = GetParam();
    const auto px = makeImage(c.height, c.width, c.bits, c.content, uint32_t(c.height * 31 + c.width));
    const auto enc = encode(px, c.height, c.width, c.quantif);
    ASSERT_EQ(enc.result, kOk);
    const auto bytes = toBytes(enc.stream);
    const auto dec = decode(bytes, bytes.size(), int64_t(px.size()) + 100, 5);
    ASSERT_EQ(dec.result, kOk);
    EXPECT_EQ(dec.height, c.height);
    EXPECT_EQ(dec.width, c.width);
    ASSERT_EQ(dec.pixels.size(), px.size());
    EXPECT_EQ(dec.call.state, 5 + 25);
    EXPECT_EQ(dec.call.counter, int32_t(bytes.size()) - 4);

    const int32_t largest = *std::max_element(px.begin(), px.end());
    const int64_t range = largest;  // the smallest is taken together with 0
    const int64_t step = std::max<int64_t>(std::min<int64_t>(range, 300) / c.quantif, range > 0 ? 1 : 0);
    static const double factor = errorFactor();
    const double bound = factor * double(step) / 2 + 1.0 + 1e-5 * largest;
    double worst = 0;
    for (size_t i = 0; i < px.size(); ++i) worst = std::max(worst, std::fabs(double(dec.pixels[i]) - px[i]));
    EXPECT_LE(worst, bound) << "step " << step << ", factor " << factor;
}

std::vector<RoundTrip> roundTrips() {
    std::vector<RoundTrip> cases;
    const std::pair<int, int> sizes[] = {{1, 1}, {10, 3}, {3, 10}, {17, 33}, {64, 64}, {200, 120}, {512, 512}};
    for (auto [h, w] : sizes)
        for (int bits : {12, 16})
            for (Content content : {Content::Smooth, Content::Noisy, Content::Edged})
                for (int quantif : {1, 7, 300}) cases.push_back({h, w, bits, content, quantif});
    for (Content content : {Content::Smooth, Content::Noisy, Content::Edged})
        cases.push_back(
            {2048, 2048, content == Content::Noisy ? 12 : 16, content, content == Content::Edged ? 300 : 7});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Images, CodecRoundTrip, ::testing::ValuesIn(roundTrips()));

TEST(Codec, ZeroImageKeepsStepZeroAndDecodesToZeros) {
    const std::vector<int32_t> px(40 * 30, 0);
    const auto enc = encode(px, 40, 30, 1);
    ASSERT_EQ(enc.result, kOk);
    EXPECT_EQ(enc.stream[0] & 0x7FFFFFFFu, 0u);  // step code 0
    const auto bytes = toBytes(enc.stream);
    const auto dec = decode(bytes, bytes.size(), int64_t(px.size()));
    EXPECT_EQ(dec.result, kOk);
    EXPECT_EQ(dec.pixels, px);
}

TEST(Codec, NegativePixelsDecodeAsZeroAndValuesAboveTheRangeStay) {
    std::vector<int32_t> px(32 * 32);
    for (size_t i = 0; i < px.size(); ++i) px[i] = (i % 32 < 16) ? -500 : 4000;
    const auto enc = encode(px, 32, 32, 1);
    ASSERT_EQ(enc.result, kOk);
    const auto bytes = toBytes(enc.stream);
    const auto dec = decode(bytes, bytes.size(), int64_t(px.size()));
    ASSERT_EQ(dec.result, kOk);
    EXPECT_EQ(*std::min_element(dec.pixels.begin(), dec.pixels.end()), 0);
    EXPECT_GT(*std::max_element(dec.pixels.begin(), dec.pixels.end()), 4000);  // ringing at the edge, not clamped
}

TEST(Codec, CutStreamsDecodeCoarserAndReportExhaustedInput) {
    const int h = 96, w = 80;
    const auto px = makeImage(h, w, 16, Content::Smooth);
    const auto enc = encode(px, h, w, 7);
    ASSERT_EQ(enc.result, kOk);
    const auto bytes = toBytes(enc.stream);
    const size_t words = enc.stream.size();
    double quarterError = -1, fullError = -1;
    for (size_t cut = 0; cut <= bytes.size(); cut += (cut % 4 == 0 ? 1 : 3)) {
        SCOPED_TRACE(cut);
        const auto dec = decode(bytes, cut, int64_t(px.size()), 40);
        EXPECT_LE(dec.call.counter, int32_t(cut));
        EXPECT_EQ(dec.call.counter % 4, 0);
        if (cut >= 4 * (words - 1)) {  // the last word is never needed
            EXPECT_EQ(dec.result, kOk);
            EXPECT_EQ(dec.call.state, 40 + 25);
        } else {
            EXPECT_EQ(dec.result, kInputExhausted);
            EXPECT_GE(dec.call.state, 1);
        }
        if (cut < 12) {  // the header needs three words
            EXPECT_EQ(dec.call.state, 1);
            EXPECT_TRUE(dec.pixels.empty());
            EXPECT_EQ(dec.height, -7);
            continue;
        }
        ASSERT_EQ(dec.pixels.size(), px.size());
        double sum = 0;
        for (size_t i = 0; i < px.size(); ++i) sum += std::fabs(double(dec.pixels[i]) - px[i]);
        if (cut / 4 == words / 4 && cut % 4 == 0) quarterError = sum / px.size();
        if (cut == bytes.size()) fullError = sum / px.size();
    }
    // A quarter of the stream already carries a smooth, close image; the whole of it, a closer one.
    EXPECT_LT(quarterError, 0.05 * 65535);
    EXPECT_LT(fullError, quarterError);
}

TEST(Codec, CompressRefusesWhatItCannotDo) {
    const std::vector<int32_t> px(64, 100);
    const int32_t words = int32_t(encode(px, 8, 8, 1).stream.size());
    struct Case {
        const char* what;
        std::function<void(CompressRequest&)> change;
        int32_t result;
    } cases[] = {
        {"no pixels", [](CompressRequest& q) { q.pixels = nullptr; }, kInvalidArgument},
        {"height 0", [](CompressRequest& q) { q.heightOrig = 0; }, kInvalidArgument},
        {"width beyond 32760",
         [](CompressRequest& q) {
             q.widthOrig = 32761;
             q.heightOrig = 1;
         },
         kInvalidArgument},
        {"too few pixels", [](CompressRequest& q) { q.pixelsLength = 63; }, kInvalidArgument},
        {"quantif 0", [](CompressRequest& q) { q.quantif = 0; }, kInvalidArgument},
        {"quantif negative", [](CompressRequest& q) { q.quantif = -3; }, kInvalidArgument},
        {"counter negative", [](CompressRequest& q) { q.counter = -1; }, kInvalidArgument},
        {"counter past the end", [](CompressRequest& q) { q.counter = 65; }, kInvalidArgument},
        {"stream one word too long", [&](CompressRequest& q) { q.counter = 64 - words + 1; }, kInvalidArgument},
        {"stream fits exactly", [&](CompressRequest& q) { q.counter = 64 - words; }, kOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CompressRequest q;
        q.pixels = px.data();
        q.pixelsLength = 64;
        q.heightOrig = q.widthOrig = 8;
        q.quantif = 1;
        q.destinationLength = 64;
        c.change(q);
        const auto out = compressImage(q);
        EXPECT_EQ(out.result, c.result);
        if (c.result != kOk) {
            EXPECT_TRUE(out.stream.empty());
        }
    }
}

TEST(Codec, DecompressRefusesBadArraysBeforeReading) {
    const auto px = makeImage(8, 12, 12, Content::Smooth);
    const auto bytes = toBytes(encode(px, 8, 12, 3).stream);
    struct Case {
        const char* what;
        void (*change)(DecompressRequest&);
        int32_t result;
    } cases[] = {
        {"no bytes", [](DecompressRequest& d) { d.bytesLength = -1; }, kInvalidArgument},
        {"counter below -1", [](DecompressRequest& d) { d.counter = -2; }, kInvalidArgument},
        {"counter past the array", [](DecompressRequest& d) { d.counter = int32_t(d.bytesLength) + 1; },
         kInvalidArgument},
        {"sizeCircular past the array", [](DecompressRequest& d) { d.sizeCircular = int32_t(d.bytesLength) + 1; },
         kInvalidArgument},
        {"sizeCircular negative", [](DecompressRequest& d) { d.sizeCircular = -1; }, kInvalidArgument},
        {"no destination", [](DecompressRequest& d) { d.pixelsLength = -1; }, kInvalidArgument},
        {"counter at the end", [](DecompressRequest& d) { d.counter = int32_t(d.bytesLength); }, kInputExhausted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DecompressRequest d;
        d.bytes = bytes.data();
        d.bytesLength = d.sizeCircular = int32_t(bytes.size());
        d.state = 9;
        d.pixelsLength = 96;
        d.height = d.width = 3;
        c.change(d);
        const auto out = decompressImage(d);
        EXPECT_EQ(out.result, c.result);
        EXPECT_TRUE(out.pixels.empty());
        EXPECT_EQ(out.height, 3);
        if (c.result == kInvalidArgument) {
            EXPECT_EQ(out.call.state, 9);
        }
    }

    // Nothing to decode: every status comes back as it was.
    DecompressRequest none;
    none.counter = -1;
    none.state = 17;
    none.height = 5;
    none.width = 6;
    const auto out = decompressImage(none);
    EXPECT_EQ(out.result, kInputExhausted);
    EXPECT_EQ(out.call.counter, -1);
    EXPECT_EQ(out.call.state, 17);
    EXPECT_EQ(out.height, 5);
    EXPECT_EQ(out.width, 6);

    // A destination one pixel short: nothing written, the sizes it needs reported.
    const auto shortDest = decode(bytes, bytes.size(), 95, 9);
    EXPECT_EQ(shortDest.result, kInvalidArgument);
    EXPECT_TRUE(shortDest.pixels.empty());
    EXPECT_EQ(shortDest.height, 8);
    EXPECT_EQ(shortDest.width, 12);
}

TEST(Codec, HeadersTheEncoderCannotWriteAreRefused) {
    struct Case {
        uint32_t levels, width, height;
    } cases[] = {{0, 8, 8}, {4, 8, 8}, {7, 8, 8}, {3, 0, 8}, {3, 8, 0}, {3, 32761, 1}, {3, 1, 65535}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.levels << " levels, " << c.width << " x " << c.height);
        StreamHeader h;
        h.stepCode = 10000;
        h.constant = 1024;
        h.levels = c.levels;
        h.flag = 1;
        h.width = c.width;
        h.height = c.height;
        std::vector<uint32_t> words;
        BitWriter w(words);
        writeHeader(w, h);
        w.writeBits(0, 32);
        w.writeBits(0, 32);
        w.flush();
        const auto bytes = toBytes(words);
        const auto out = decode(bytes, bytes.size(), int64_t(1) << 32, 4);
        EXPECT_EQ(out.result, kInputExhausted);
        EXPECT_TRUE(out.pixels.empty());
        EXPECT_EQ(out.call.state, 1);
        EXPECT_EQ(out.height, -7);
    }
}

TEST(Codec, SixteenBitExtremesPassAndWiderPixelsAreRefused) {
    const int n = 64;
    // The separable weights of the level-3 approximation at (0, 0): a pattern
    // of 0 and 65535 following their signs drives that coefficient, and its
    // residual against the neighbours, as high as 16-bit pixels can.
    std::vector<float> weight(n);
    {
        FilterScratch scratch;
        std::vector<float> line(n), out(n);
        for (int i = 0; i < n; ++i) {
            std::fill(line.begin(), line.end(), 0.0f);
            line[i] = 1.0f;
            for (int l = 1, len = n; l <= 3; ++l, len /= 2) {
                analysisFilter1D(line.data(), filterSet(l), len, out.data(), scratch);
                std::copy(out.begin(), out.begin() + len / 2, line.begin());
            }
            weight[i] = line[0];
        }
    }
    std::mt19937 rng(8);
    struct Case {
        const char* what;
        int32_t (*pixel)(int r, int c, const std::vector<float>& weight, std::mt19937& rng);
        int32_t result;
    } cases[] = {
        {"all 65535", [](int, int, const std::vector<float>&, std::mt19937&) { return 65535; }, kOk},
        {"checkerboard", [](int r, int c, const std::vector<float>&, std::mt19937&) { return ((r + c) % 2) * 65535; },
         kOk},
        {"salt and pepper",
         [](int, int, const std::vector<float>&, std::mt19937& g) { return int32_t(g() % 2) * 65535; }, kOk},
        {"signed extremes",
         [](int, int, const std::vector<float>&, std::mt19937& g) { return g() % 2 ? 32767 : -32768; }, kOk},
        {"worst signs",
         [](int r, int c, const std::vector<float>& w, std::mt19937&) { return w[r] * w[c] > 0 ? 65535 : 0; }, kOk},
        {"2^24", [](int, int, const std::vector<float>&, std::mt19937&) { return 1 << 24; }, kOk},
        {"beyond 2^24",
         [](int r, int c, const std::vector<float>&, std::mt19937&) { return r == 5 && c == 9 ? (1 << 24) + 1 : 0; },
         kValueOutOfRange},
        {"below -2^24",
         [](int r, int, const std::vector<float>&, std::mt19937&) { return r == 63 ? -(1 << 24) - 1 : 0; },
         kValueOutOfRange},
        {"2^24 noise",
         [](int, int, const std::vector<float>&, std::mt19937& g) { return int32_t(g() % (1u << 25)) - (1 << 24); },
         kValueOutOfRange},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int32_t> px(n * n);
        for (int r = 0; r < n; ++r)
            for (int col = 0; col < n; ++col) px[r * n + col] = c.pixel(r, col, weight, rng);
        const auto enc = encode(px, n, n, 300);
        EXPECT_EQ(enc.result, c.result);
        if (c.result != kOk) continue;
        const auto bytes = toBytes(enc.stream);
        const auto dec = decode(bytes, bytes.size(), int64_t(px.size()));
        EXPECT_EQ(dec.result, kOk);
        double worst = 0;
        for (size_t i = 0; i < px.size(); ++i)
            worst = std::max(worst, std::fabs(double(dec.pixels[i]) - std::max(px[i], 0)));
        EXPECT_LT(worst, 20.0 + 1e-5 * (1 << 24));
    }
}

// A detail value an int cannot carry is refused, wherever it lies and however
// many threads look for it.
TEST(Codec, DetailValuesBeyondAnIntAreRefusedOnAnyThreadCount) {
    const int n = 768;
    for (int threads : {1, 8}) {
        for (int r : {0, 700}) {
            SCOPED_TRACE(::testing::Message() << threads << " threads, row " << r);
            Picture<float> image(n, n);
            for (int y = 0; y < n; ++y) std::fill_n(image.row(y), n, 0.0f);
            image(r, 33) = 1e12f;
            std::vector<uint32_t> stream;
            EXPECT_EQ(lossyCompress(1.0, std::move(image), n, n, stream, threads), kValueOutOfRange);
        }
    }
}

}  // namespace
}  // namespace zv::multires
