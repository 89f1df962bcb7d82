#include <gtest/gtest.h>

#include <random>

#include "core/bit_io.h"
#include "reference_codec.h"
#include "test_support.h"

namespace zv::multires {
namespace {

using testing::toBytes;

TEST(BitWriter, FieldsCrossWordsLeastSignificantBitFirst) {
    std::vector<uint32_t> words;
    BitWriter w(words);
    w.writeBits(0x7FFFFFFE, 31);  // bits 0-30
    w.writeBits(0xABCD, 16);      // bit 0 of it lands in bit 31, the rest starts word 1
    w.flush();
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0], 0x7FFFFFFEu | (1u << 31));
    EXPECT_EQ(words[1], 0xABCDu >> 1);
}

TEST(BitWriter, ClosingZeroWordAndFlush) {
    // An empty buffer: 32 zero bits store one whole zero word, the flush nothing.
    std::vector<uint32_t> a;
    BitWriter wa(a);
    wa.writeBits(5, 32 - 29);
    wa.writeBits(0, 29);
    wa.writeBits(0, 32);
    wa.flush();
    EXPECT_EQ(a, (std::vector<uint32_t>{5u, 0u}));
    // c bits pending: the word is completed with zeros and the flush stores c more zeros.
    std::vector<uint32_t> b;
    BitWriter wb(b);
    wb.writeBits(3, 2);
    wb.writeBits(0, 32);
    wb.flush();
    EXPECT_EQ(b, (std::vector<uint32_t>{3u, 0u}));
}

TEST(BitReader, ReadsBackRandomFieldsFromBigEndianBytes) {
    std::mt19937 rng(7);
    std::vector<std::pair<uint32_t, int>> fields;
    std::vector<uint32_t> words;
    BitWriter w(words);
    for (int i = 0; i < 2000; ++i) {
        const int n = int(rng() % 32);
        const uint32_t v = n ? uint32_t(rng()) & ((1u << n) - 1u) : 0u;
        fields.emplace_back(v, n);
        w.writeBits(v, n);
    }
    w.flush();
    const auto bytes = toBytes(words);
    CallState call{0, 0};
    BitReader r(bytes.data(), int64_t(bytes.size()), 0, call);
    for (auto [v, n] : fields) {
        uint32_t got = 0xDEAD;
        ASSERT_TRUE(r.readBits(got, n));
        ASSERT_EQ(got, v);
    }
    EXPECT_EQ(call.counter, int32_t(bytes.size()));
    EXPECT_EQ(call.state, 0);
}

TEST(BitReader, StopsAtTheValidByteCountAndStaysExhausted) {
    const std::vector<uint8_t> bytes = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    CallState call{0, 9};
    // Seven valid bytes: the second word is incomplete and must not be loaded.
    BitReader r(bytes.data(), 7, 0, call);
    uint32_t v = 0;
    ASSERT_TRUE(r.readBits(v, 31));
    EXPECT_EQ(v, 0x11223344u & 0x7FFFFFFFu);
    v = 42;
    EXPECT_FALSE(r.readBits(v, 2));
    EXPECT_EQ(v, 42u);
    EXPECT_EQ(call.counter, 4);  // after the last complete word
    EXPECT_EQ(call.state, 1);
    EXPECT_EQ(r.codecStatus(), -1);
    r.restart();  // a restart does not clear exhaustion
    EXPECT_FALSE(r.readBits(v, 0));
    EXPECT_EQ(call.counter, 4);
}

TEST(BitReader, StartIndexMinusOneReadsNothing) {
    const std::vector<uint8_t> bytes = {1, 2, 3, 4};
    CallState call{-1, 3};
    BitReader r(bytes.data(), 4, -1, call);
    uint32_t v = 77;
    EXPECT_FALSE(r.readBits(v, 8));
    EXPECT_EQ(v, 77u);
    EXPECT_EQ(call.counter, -1);
    EXPECT_EQ(call.state, 3);
}

TEST(BitReader, UnaryCountStopsPastItsLimitWithoutLoadingMore) {
    // Word 0: 40 zeros run into word 1, whose bit 8 is the 1.
    const auto bytes = toBytes({0u, 1u << 8, 0xFFFFFFFFu});
    struct Case {
        uint32_t limit;
        BitReader::Count expected;
        int32_t counterAfter;
    } cases[] = {
        {40, BitReader::Count::Ok, 8},
        {39, BitReader::Count::TooLong, 8},
        {20, BitReader::Count::TooLong, 4},  // decided inside word 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        CallState call{0, 0};
        BitReader r(bytes.data(), int64_t(bytes.size()), 0, call);
        uint32_t zeros = 0;
        EXPECT_EQ(r.readZerosToOne(zeros, c.limit), c.expected);
        EXPECT_EQ(call.counter, c.counterAfter);
        if (c.expected == BitReader::Count::Ok) {
            EXPECT_EQ(zeros, 40u);
        }
    }
}

// Random reads from random, cut and oddly started byte strings, each one
// checked against the bit-at-a-time reader: values, counts, the counter after
// every read, "state" and the point where the input runs out. The bytes sit
// in a buffer of exactly the valid count, so a read past it is caught under
// the address sanitizer.
TEST(BitReader, MatchesTheLiteralReaderReadForRead) {
    std::mt19937 rng(23);
    for (int trial = 0; trial < 4000; ++trial) {
        SCOPED_TRACE(trial);
        std::vector<uint8_t> all(rng() % 40);
        const uint32_t bias = rng() % 4;  // mostly zeros gives long unary counts
        for (auto& b : all) {
            b = uint8_t(rng());
            if (bias == 1) b &= uint8_t(rng() & rng() & rng());
            if (bias == 2) b = 0;
        }
        const int64_t valid = all.empty() ? 0 : int64_t(rng() % (all.size() + 1));
        const std::vector<uint8_t> bytes(all.begin(), all.begin() + valid);
        const int32_t starts[] = {0, 0, 0, 4, 1, -1, -4, int32_t(valid), int32_t(valid) + 4};
        const int32_t start = starts[rng() % 9];
        CallState a{77, 9}, b{77, 9};
        BitReader fast(bytes.data(), valid, start, a);
        reference::LiteralBitReader slow(bytes.data(), valid, start, b);
        ASSERT_EQ(a.counter, b.counter);
        for (int op = 0; op < 60; ++op) {
            const uint32_t kind = rng() % 16;
            if (kind == 0) {
                fast.markInputExhausted();
                slow.markInputExhausted();
            } else if (kind < 6) {
                const uint32_t limit = (rng() % 4 == 0) ? UINT32_MAX : rng() % 70;
                uint32_t za = 1234, zb = 1234;
                const auto ca = fast.readZerosToOne(za, limit);
                ASSERT_EQ(ca, slow.readZerosToOne(zb, limit)) << "op " << op;
                if (ca == BitReader::Count::Ok) {
                    ASSERT_EQ(za, zb) << "op " << op;
                }
            } else {
                const int n = int(rng() % 32);
                uint32_t va = 4321, vb = 4321;
                ASSERT_EQ(fast.readBits(va, n), slow.readBits(vb, n)) << "op " << op;
                ASSERT_EQ(va, vb) << "op " << op;
            }
            ASSERT_EQ(a.counter, b.counter) << "op " << op;
            ASSERT_EQ(a.state, b.state) << "op " << op;
            ASSERT_EQ(fast.codecStatus(), slow.codecStatus()) << "op " << op;
        }
    }
}

}  // namespace
}  // namespace zv::multires
