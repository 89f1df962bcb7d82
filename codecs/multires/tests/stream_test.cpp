#include <gtest/gtest.h>

#include "core/codec_driver.h"
#include "core/stream_format.h"
#include "test_images.h"
#include "test_support.h"

namespace zv::multires {
namespace {

using testing::toBytes;

TEST(StreamFormat, HeaderWordsByHand) {
    // Step 63 (code 630000 = 0x99CF0), constant 1024, 3 levels, flag 1, 300 x 200.
    StreamHeader h;
    h.stepCode = 630000;
    h.constant = 1024;
    h.levels = 3;
    h.flag = 1;
    h.width = 300;
    h.height = 200;
    std::vector<uint32_t> words;
    BitWriter w(words);
    writeHeader(w, h);
    w.flush();
    EXPECT_EQ(words, (std::vector<uint32_t>{0x00099CF0u, 0x09658200u, 0x00000640u}));

    const auto bytes = toBytes(words);
    CallState call;
    BitReader r(bytes.data(), int64_t(bytes.size()), 0, call);
    StreamHeader back;
    ASSERT_TRUE(readHeader(r, back));
    EXPECT_EQ(back.stepCode, 630000u);
    EXPECT_EQ(back.width, 300u);
    EXPECT_EQ(back.height, 200u);
    EXPECT_EQ(back.levels, 3u);
    EXPECT_TRUE(headerIsValid(back));
}

// A 1 x 1 image of 0: step 0, every one of the ten bands a single 0 bit:
// 83 + 10 + 32 = 125 bits in four words.
TEST(StreamFormat, OnePixelZeroImageWordsByHand) {
    const int32_t pixel = 0;
    CompressRequest q;
    q.pixels = &pixel;
    q.pixelsLength = 1;
    q.heightOrig = q.widthOrig = 1;
    q.quantif = 1;
    q.destinationLength = 4;
    const auto out = compressImage(q);
    ASSERT_EQ(out.result, kOk);
    EXPECT_EQ(out.stream, (std::vector<uint32_t>{0x00000000u, 0x000D8200u, 0x00000008u, 0x00000000u}));

    const auto bytes = toBytes(out.stream);
    DecompressRequest d;
    d.bytes = bytes.data();
    d.bytesLength = d.sizeCircular = int32_t(bytes.size());
    d.state = 100;
    d.pixelsLength = 1;
    const auto back = decompressImage(d);
    EXPECT_EQ(back.result, kOk);
    EXPECT_EQ(back.pixels, std::vector<int32_t>{0});
    EXPECT_EQ(back.call.counter, 12);  // the last word is never read
    EXPECT_EQ(back.call.state, 125);   // 25 progress points
}

TEST(StreamFormat, ClosingBitsOnAWordBoundaryAddOneWholeWord) {
    // 83 header bits + 13 body bits = 96: the closing 32 zero bits are word 3 and the flush adds nothing.
    std::vector<uint32_t> words;
    BitWriter w(words);
    writeHeader(w, StreamHeader{});
    w.writeBits(0x1FFF, 13);
    w.writeBits(0, 32);
    EXPECT_EQ(w.pendingBits(), 0);
    w.flush();
    EXPECT_EQ(words.size(), 4u);
    EXPECT_EQ(words[3], 0u);
}

// Whole streams, as digests: the guard that faster code still writes the same
// bits. The images use integer arithmetic only.
TEST(StreamFormat, StreamDigestsStayTheSame) {
    struct Case {
        int height, width, bits, quantif;
        uint32_t words, digest;
    } cases[] = {
        {64, 48, 16, 7, 1218, 0x148437A4u},
        {40, 56, 12, 1, 393, 0x3C734F53u},
        {130, 97, 16, 300, 7692, 0x483D33D2u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.height << "x" << c.width);
        std::vector<int32_t> px(size_t(c.height) * c.width);
        const int32_t top = (1 << c.bits) - 1;
        for (int r = 0; r < c.height; ++r)
            for (int col = 0; col < c.width; ++col)
                px[size_t(r) * c.width + col] =
                    (r * 37 * col / 11 + col * 91 + (r * col % 17) * 523 + (r / 9 + col / 13) % 2 * (top / 2)) %
                    (top + 1);
        const auto out = compressImage(testing::compressRequest(px, c.height, c.width, c.quantif));
        ASSERT_EQ(out.result, kOk);
        uint32_t digest = 2166136261u;  // FNV-1a over the words
        for (uint32_t w : out.stream) digest = (digest ^ w) * 16777619u;
        EXPECT_EQ(out.stream.size(), c.words);
        EXPECT_EQ(digest, c.digest) << std::hex << digest;
    }
}

// Images large enough to be cut into pieces for several threads: the stream
// and the decoded pixels are those of the first, single-threaded codec
// whatever the thread count.
TEST(StreamFormat, LargeImagesGiveTheSameBitsOnAnyNumberOfThreads) {
    using testing::Content;
    struct Case {
        int height, width, bits, quantif;
        Content content;
        size_t words;
        uint32_t streamDigest, pixelDigest;
    } cases[] = {
        {1000, 700, 12, 7, Content::Edged, 116692, 0x1EF096C3u, 0xFA88945Fu},
        {517, 1203, 16, 1, Content::Noisy, 164340, 0x72AB877Cu, 0xBFF779E1u},
        {640, 640, 16, 30, Content::Smooth, 44819, 0x2CEDD8F0u, 0x10708F26u},
    };
    auto fnv = [](const auto& v) {
        uint32_t d = 2166136261u;
        for (auto x : v) d = (d ^ uint32_t(x)) * 16777619u;
        return d;
    };
    for (const auto& c : cases) {
        const auto px = testing::makeImage(c.height, c.width, c.bits, c.content, 3);
        for (int threads : {1, 3, 8, 0}) {
            SCOPED_TRACE(::testing::Message() << c.height << "x" << c.width << " on " << threads << " threads");
            const auto out = compressImage(testing::compressRequest(px, c.height, c.width, c.quantif, threads));
            ASSERT_EQ(out.result, kOk);
            EXPECT_EQ(out.stream.size(), c.words);
            EXPECT_EQ(fnv(out.stream), c.streamDigest) << std::hex << fnv(out.stream);

            const auto bytes = toBytes(out.stream);
            DecompressRequest d;
            d.bytes = bytes.data();
            d.bytesLength = d.sizeCircular = int32_t(bytes.size());
            d.pixelsLength = int64_t(px.size());
            d.threads = threads;
            const auto back = decompressImage(d);
            ASSERT_EQ(back.result, kOk);
            EXPECT_EQ(back.call.state, 25);
            EXPECT_EQ(fnv(back.pixels), c.pixelDigest) << std::hex << fnv(back.pixels);
        }
    }
}

}  // namespace
}  // namespace zv::multires
