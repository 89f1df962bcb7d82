#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "core/block_coder.h"
#include "reference_codec.h"
#include "test_support.h"

namespace zv::multires {
namespace {

using testing::bitsOf;
using testing::strip;
using testing::toBytes;
using testing::wordsOf;

std::string encodedBits(const std::vector<int32_t>& values) {
    BlockScratch scratch;
    return bitsOf([&](BitWriter& w) { encodeBlock(values.data(), int(values.size()), w, scratch); });
}

std::vector<int32_t> decodeAll(const std::vector<uint32_t>& words, int n, int blocks, CallState& call) {
    const auto bytes = toBytes(words);
    BitReader reader(bytes.data(), int64_t(bytes.size()), 0, call);
    BlockScratch scratch;
    std::vector<int32_t> out(size_t(n) * blocks, 99);
    for (int b = 0; b < blocks; ++b) decodeBlock(out.data() + size_t(b) * n, n, reader, scratch);
    return out;
}

TEST(BlockCoder, HandWorkedBitStrings) {
    struct Case {
        const char* what;
        std::vector<int32_t> values;
        const char* bits;
    } cases[] = {
        {"all zero", {0, 0, 0, 0, 0, 0, 0, 0}, "0"},
        // K=1; runs 0 and terminator 8; totals 10, 8, 8, 9: the tie goes to k=1.
        {"single one", {1, 0, 0, 0, 0, 0, 0, 0}, "1 00000 1 100 10 0 000010"},
        // K=2; runs 2, terminator 6, k=2; field of -3 is 11; category 1 empty.
        {"minus three", {0, 0, -3, 0, 0, 0, 0, 0}, "1 10000 1 010 101 11 0101 0"},
        // Every value in category 1: runs 0, terminator 1.
        {"one category", {1, -1, 1, 1}, "1 00000 1 000 1 0 1 1 1 0 1 0 01"},
        // The 1 right after the 3 does not count the 3 in its run.
        {"after a larger", {3, 1, 0, 1}, "1 10000 1 000 1 01 00001 1 000 1 0 01 0 01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(encodedBits(c.values), strip(c.bits));
        CallState call;
        EXPECT_EQ(decodeAll(wordsOf(c.bits), int(c.values.size()), 1, call), c.values);
    }
}

TEST(BlockCoder, RandomBlocksRoundTripAndMatchTheLiteralDecoder) {
    std::mt19937 rng(11);
    BlockScratch encodeScratch;
    for (int trial = 0; trial < 300; ++trial) {
        const int n = 8 * (1 + int(rng() % 250));
        const int blocks = 1 + int(rng() % 3);
        const double density = (rng() % 4 == 0) ? 1.0 : double(rng() % 100) / 400.0;
        const int maxBits = 1 + int(rng() % 30);
        std::vector<int32_t> values(size_t(n) * blocks);
        for (auto& v : values) {
            if (double(rng() % 10000) / 10000.0 >= density) continue;
            const int bits = 1 + int(rng() % maxBits);
            v = int32_t(rng() & ((1u << bits) - 1u));
            if (rng() & 1) v = -v;
        }
        std::vector<uint32_t> words;
        BitWriter w(words);
        for (int b = 0; b < blocks; ++b) encodeBlock(values.data() + size_t(b) * n, n, w, encodeScratch);
        w.flush();

        CallState fast;
        ASSERT_EQ(decodeAll(words, n, blocks, fast), values) << "trial " << trial;
        CallState slow;
        const auto bytes = toBytes(words);
        reference::LiteralBitReader reader(bytes.data(), int64_t(bytes.size()), 0, slow);
        std::vector<int32_t> ref(values.size());
        for (int b = 0; b < blocks; ++b) reference::decodeBlock(ref.data() + size_t(b) * n, n, reader);
        ASSERT_EQ(ref, values) << "trial " << trial;
        EXPECT_EQ(fast.counter, slow.counter);
    }
}

// Random bit strings are mostly not streams encodeBlock can write: they
// exercise the checks against corrupt input. Both decoders must agree on the
// values, the bytes read and the exhaustion state.
TEST(BlockCoder, CorruptBitStringsDecodeLikeTheLiteralDecoder) {
    std::mt19937 rng(5);
    BlockScratch scratch;
    int corrupt = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        const int n = 8 * (1 + int(rng() % 8));
        std::vector<uint8_t> bytes(4 * (1 + rng() % 12));
        const uint32_t bias = rng() % 4;  // some strings are mostly ones, some mostly zeros
        for (auto& b : bytes) {
            b = uint8_t(rng());
            if (bias == 1) b |= uint8_t(rng());
            if (bias == 2) b &= uint8_t(rng());
        }
        if (trial % 7 == 0) bytes[0] |= 0x80;  // block present, high K
        // Some strings end inside a word; the buffer ends where the valid bytes do.
        bytes.resize(bytes.size() - rng() % 4);
        CallState a{0, 5}, b{0, 5};
        BitReader ra(bytes.data(), int64_t(bytes.size()), 0, a);
        reference::LiteralBitReader rb(bytes.data(), int64_t(bytes.size()), 0, b);
        std::vector<int32_t> fast(size_t(n) * 2), slow(size_t(n) * 2);
        for (int blk = 0; blk < 2; ++blk) {
            decodeBlock(fast.data() + blk * n, n, ra, scratch);
            reference::decodeBlock(slow.data() + blk * n, n, rb);
        }
        ASSERT_EQ(fast, slow) << "trial " << trial;
        ASSERT_EQ(a.counter, b.counter) << "trial " << trial;
        ASSERT_EQ(a.state, b.state) << "trial " << trial;
        corrupt += a.state == 1;
    }
    EXPECT_GT(corrupt, 100);
}

// Streams of blocks with large values cut at every byte: the input runs out
// at every point of a block, in the middle of fields read together too.
TEST(BlockCoder, CutStreamsDecodeLikeTheLiteralDecoder) {
    std::mt19937 rng(31);
    BlockScratch scratch;
    for (int trial = 0; trial < 12; ++trial) {
        const int n = 8 * (1 + int(rng() % 12));
        const int blocks = 3;
        std::vector<int32_t> values(size_t(n) * blocks);
        for (auto& v : values) {
            if (rng() % 3 == 0) continue;
            const int bits = 1 + int(rng() % 31);
            v = int32_t(rng() & ((1u << (bits - 1)) | ((1u << (bits - 1)) - 1u)));
            if (rng() & 1) v = -v;
        }
        std::vector<uint32_t> words;
        BitWriter w(words);
        for (int b = 0; b < blocks; ++b) encodeBlock(values.data() + size_t(b) * n, n, w, scratch);
        w.flush();
        const auto all = toBytes(words);
        for (size_t cut = 0; cut <= all.size(); ++cut) {
            SCOPED_TRACE(::testing::Message() << "trial " << trial << " cut " << cut);
            const std::vector<uint8_t> bytes(all.begin(), all.begin() + cut);
            CallState a{0, 4}, b{0, 4};
            BitReader ra(bytes.data(), int64_t(cut), 0, a);
            reference::LiteralBitReader rb(bytes.data(), int64_t(cut), 0, b);
            std::vector<int32_t> fast(values.size(), 99), slow(values.size(), 99);
            for (int blk = 0; blk < blocks; ++blk) {
                decodeBlock(fast.data() + blk * n, n, ra, scratch);
                reference::decodeBlock(slow.data() + blk * n, n, rb);
            }
            ASSERT_EQ(fast, slow);
            ASSERT_EQ(a.counter, b.counter);
            ASSERT_EQ(a.state, b.state);
            if (cut == all.size()) {
                ASSERT_EQ(fast, values);
            }
        }
    }
}

TEST(BlockCoder, BlocksEncodeBlockCannotWriteDecodeAsZerosAndEndTheInput) {
    const int n = 8;
    struct Case {
        const char* what;
        const char* bits;
    } cases[] = {
        // K=1, k=0, then 40 zeros: a run far longer than the block.
        {"endless unary count", "1 00000 1 000 0000000000 0000000000 0000000000 0000000000 1"},
        // K=1, k=3, run 9 = 1 x 8 + 1: longer than the block.
        {"run longer than the block", "1 00000 1 110 0 1 100"},
        // K=32 and category 32 holds values.
        {"category 32", "1 11111 1 000 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto words = wordsOf(std::string(c.bits) + " 1 00000 1 000 1 0 01");  // a valid block after it
        words.push_back(0);
        CallState call{0, 3};
        const auto out = decodeAll(words, n, 2, call);
        EXPECT_EQ(out, std::vector<int32_t>(2 * n, 0));
        EXPECT_EQ(call.state, 1);
    }
}

TEST(BlockCoder, InputRunningOutMidBlockGivesZeros) {
    std::vector<int32_t> values = {5, 0, -7, 1, 0, 0, 2, 0};
    std::vector<uint32_t> words;
    BitWriter w(words);
    BlockScratch scratch;
    for (int i = 0; i < 8; ++i) encodeBlock(values.data(), 8, w, scratch);  // several words
    w.flush();
    ASSERT_GE(words.size(), 3u);
    words.resize(2);  // the first block is complete in two words, a later one is cut
    CallState call{0, 0};
    const auto out = decodeAll(words, 8, 8, call);
    EXPECT_EQ(std::vector<int32_t>(out.begin(), out.begin() + 8), values);
    EXPECT_EQ(std::vector<int32_t>(out.end() - 8, out.end()), std::vector<int32_t>(8, 0));
    EXPECT_EQ(call.state, 1);
}

TEST(BlockCoder, MostNegativeIntIsRefused) {
    std::vector<int32_t> values(8, 0);
    values[3] = INT32_MIN;
    EXPECT_THROW(encodedBits(values), std::logic_error);
}

}  // namespace
}  // namespace zv::multires
