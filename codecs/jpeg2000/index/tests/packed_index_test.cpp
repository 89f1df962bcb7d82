// The packed index: its byte layout on real encodes, the size formula and its
// worked example, record index orders, and the two failures.
#include <gtest/gtest.h>

#include "codestream_index.h"
#include "packed_index.h"
#include "test_encoder.h"

namespace zv::j2k {
namespace {

int32_t intAt(const std::vector<uint8_t>& b, size_t k) {
    const size_t at = 1 + 4 * k;
    return static_cast<int32_t>(uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
                                uint32_t{b[at + 3]} << 24);
}

IndexedStream indexed(const testing::EncodeCase& c) {
    const std::vector<uint8_t> s = testing::encodeCase(c, true);
    IndexedStream r = indexEncodedStream(s.data(), s.size());
    EXPECT_TRUE(r.indexed) << r.error;
    return r;
}

// One tile, one component, one layer, five decomposition levels, the default
// precincts, LRCP: S = 4 x (1 x (8 x 6 x 1 x 1 x 1 + 4) + 10) + 57 = 305,
// and the content fills the block exactly.
TEST(PackedIndex, WorkedExampleFillsThe305ByteBlock) {
    testing::EncodeCase c;
    c.width = c.height = 64;
    c.resolutions = 6;
    const IndexedStream r = indexed(c);
    const PackedIndex p = packCodestreamIndex(r.info);
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.bytes.size(), 305u);
    const std::vector<uint8_t>& b = p.bytes;
    EXPECT_EQ(b[0], 1);
    const int32_t head[] = {64, 64, 0, 64, 64, 1, 1, 1, 1, 5};
    for (size_t k = 0; k < 10; ++k) EXPECT_EQ(intAt(b, k), head[k]) << k;
    for (size_t k = 10; k < 22; ++k) EXPECT_EQ(intAt(b, k), 32768) << k;
    EXPECT_EQ(intAt(b, 22), r.info.mainHeaderEnd);
    EXPECT_EQ(intAt(b, 23), int32_t(r.bytes.size()));
    const TileInfo& t = r.info.tiles[0];
    EXPECT_EQ(intAt(b, 24), 0);
    EXPECT_EQ(intAt(b, 25), t.start);
    EXPECT_EQ(intAt(b, 26), t.endHeader);
    EXPECT_EQ(intAt(b, 27), int32_t(r.bytes.size()) - 3);  // the byte before EOC
    for (int32_t n = 0; n < 6; ++n) {
        const size_t k = 28 + 8 * size_t(n);
        const int32_t expected[] = {n, 0, 0, n, 0, 0, int32_t(t.packets[n].start), int32_t(t.packets[n].end)};
        for (size_t i = 0; i < 8; ++i) EXPECT_EQ(intAt(b, k + i), expected[i]) << "record " << n << " field " << i;
    }
    EXPECT_EQ(1 + 4 * (28 + 48), 305);  // the last record ends at the block's last byte
}

TEST(PackedIndex, LrcpRecordsRunLayerThenResolution) {
    testing::EncodeCase c;
    c.resolutions = 3;
    c.layers = 2;
    const IndexedStream r = indexed(c);
    const PackedIndex p = packCodestreamIndex(r.info);
    ASSERT_TRUE(p.ok);
    const int32_t lr[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}};
    const size_t first = 14 + 2 * 2 + 4;
    for (size_t n = 0; n < 6; ++n) {
        EXPECT_EQ(intAt(p.bytes, first + 8 * n), int32_t(n));
        EXPECT_EQ(intAt(p.bytes, first + 8 * n + 2), lr[n][0]);
        EXPECT_EQ(intAt(p.bytes, first + 8 * n + 3), lr[n][1]);
    }
}

TEST(PackedIndex, EveryTileRestartsItsPacketNumbers) {
    testing::EncodeCase c;
    c.tileWidth = 32;
    c.tileHeight = 24;
    c.progression = 3;  // PCRL: the order whose other tiles a window test would drop
    c.customPrecincts = true;
    c.layers = 2;
    const IndexedStream r = indexed(c);
    const PackedIndex p = packCodestreamIndex(r.info);
    ASSERT_TRUE(p.ok);
    size_t k = 14 + 2 * size_t(r.info.decompositionLevels[0]) + 4 * r.info.tiles.size();
    for (const TileInfo& t : r.info.tiles) {
        ASSERT_FALSE(t.packets.empty());
        for (size_t n = 0; n < t.packets.size(); ++n, k += 8) {
            ASSERT_EQ(intAt(p.bytes, k), int32_t(n));
            ASSERT_EQ(intAt(p.bytes, k + 1), t.tileNumber);
            EXPECT_EQ(intAt(p.bytes, k + 2), t.packets[n].precinct);
            EXPECT_EQ(intAt(p.bytes, k + 3), t.packets[n].component);
            EXPECT_EQ(intAt(p.bytes, k + 4), t.packets[n].resolution);
            EXPECT_EQ(intAt(p.bytes, k + 5), t.packets[n].layer);
        }
    }
}

TEST(PackedIndex, RecordIndicesFollowTheProgression) {
    PacketInfo packet;
    packet.layer = 1;
    packet.resolution = 2;
    packet.component = 3;
    packet.precinct = 4;
    const struct {
        Progression order;
        int32_t expected[4];
    } cases[] = {
        {Progression::LRCP, {1, 2, 3, 4}}, {Progression::RLCP, {2, 1, 3, 4}}, {Progression::RPCL, {2, 4, 3, 1}},
        {Progression::PCRL, {4, 3, 2, 1}}, {Progression::CPRL, {3, 4, 2, 1}}, {Progression(7), {3, 4, 2, 1}},
    };
    for (const auto& c : cases) {
        int32_t got[4];
        recordIndices(c.order, packet, got);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], c.expected[i]) << int(c.order) << " " << i;
    }
}

CodestreamInfo synthetic(int32_t layers, int32_t components, int32_t levels, int64_t precincts, size_t tiles) {
    CodestreamInfo info;
    info.layers = layers;
    info.components = components;
    info.decompositionLevels.assign(size_t(components), levels);
    info.tiles.resize(tiles);
    for (TileInfo& t : info.tiles) {
        t.largestPrecinctCount = precincts;
        t.precinctWidthExp.assign(size_t(levels) + 1, 15);
    }
    return info;
}

TEST(PackedIndex, SizeIsComputedIn64Bits) {
    // 8 x 33 x 65535 x 16384 x 2^20 overflows 32 bits many times over.
    const CodestreamInfo huge = synthetic(65535, 16384, 32, int64_t{1} << 20, 1);
    const int64_t expected = 4 * (1 * (8 * 33 * int64_t{65535} * 16384 * (int64_t{1} << 20) + 4) + 2 * 32) + 57;
    EXPECT_EQ(packedIndexSize(huge), expected);
    const PackedIndex p = packCodestreamIndex(huge);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.error, "failed to allocate index buffer for writing " + std::to_string(expected) + " int\n");
    // Beyond 64 bits as well.
    EXPECT_EQ(packedIndexSize(synthetic(65535, 16384, 32, int64_t{1} << 40, 65535)), INT64_MAX);
}

TEST(PackedIndex, JustBeyondAJavaArrayIsAnAllocationFailure) {
    // S = 32 P + 73: P = 67108862 gives 2147483657, past what a byte[] of
    // S + 1 elements can hold (and negative in 32-bit arithmetic).
    const CodestreamInfo info = synthetic(1, 1, 0, 67108862, 1);
    EXPECT_EQ(packedIndexSize(info), 2147483657);
    const PackedIndex p = packCodestreamIndex(info);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.error, "failed to allocate index buffer for writing 2147483657 int\n");
}

TEST(PackedIndex, MoreRecordsThanTheBlockHoldsAreRefused) {
    // Component 0 has no decomposition level but the packets of a deeper one.
    CodestreamInfo info = synthetic(1, 1, 0, 1, 1);
    info.tiles[0].packets.resize(3);
    const PackedIndex p = packCodestreamIndex(info);
    EXPECT_FALSE(p.ok);
    // S = 4 x (8 + 4) + 57 = 105; needed 14 + 4 + 24 = 42 integers.
    EXPECT_EQ(p.error, "index creation: buffer_pos (42) > buffer_size (105)!\n");
}

}  // namespace
}  // namespace zv::j2k
