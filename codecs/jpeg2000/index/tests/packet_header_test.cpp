// The bit reader's stuffing rule and the tag tree's decoding, on hand-made bits.
#include <gtest/gtest.h>

#include "byte_order.h"
#include "packet_header.h"
#include "progression.h"

namespace zv::j2k {
namespace {

TEST(HeaderBits, SevenBitsFollowAByteFF) {
    const uint8_t bytes[] = {0xFF, 0x55, 0x80};
    HeaderBits in(bytes, sizeof bytes);
    EXPECT_EQ(in.bits(8), 0xFFu);
    EXPECT_EQ(in.bits(7), 0x55u);  // the stuffed bit 0 of 0x55 is skipped
    EXPECT_EQ(in.bit(), 1u);
    EXPECT_EQ(in.consumed(), 3u);
}

TEST(HeaderBits, AlignAfterFFTakesTheStuffedByte) {
    const uint8_t bytes[] = {0xFF, 0x00, 0xAA};
    HeaderBits in(bytes, sizeof bytes);
    in.bits(8);
    in.align();
    EXPECT_EQ(in.consumed(), 2u);
    EXPECT_EQ(in.bits(8), 0xAAu);
}

TEST(HeaderBits, ReadingPastThePacketThrows) {
    const uint8_t bytes[] = {0x12};
    HeaderBits in(bytes, sizeof bytes);
    in.bits(8);
    EXPECT_THROW(in.bit(), StreamError);
}

TEST(TagTree, DecodesLeavesAgainstRisingThresholds) {
    // Leaves {1, 0} under root 0. Leaf 0 below 1? root: 1 (root = 0); leaf: 0
    // (not 0) -> no. Leaf 0 below 2? leaf: 1 (= 1) -> yes. Leaf 1 below 1?
    // leaf: 1 (= 0) -> yes. Bits 1 0 1 1.
    const uint8_t bytes[] = {0xB0};
    HeaderBits in(bytes, sizeof bytes);
    TagTree tree(2, 1);
    EXPECT_FALSE(tree.decode(in, 0, 1));
    EXPECT_TRUE(tree.decode(in, 0, 2));
    EXPECT_TRUE(tree.decode(in, 1, 1));
    in.align();
    EXPECT_EQ(in.consumed(), 1u);
}

TEST(TagTree, SharedParentsAreReadOnce) {
    // 3 x 2 leaves: two levels above them. All values 0: the first leaf reads
    // one bit at each of its three nodes, every other leaf one bit of its own.
    const uint8_t bytes[] = {0xFF, 0x7F};
    HeaderBits in(bytes, sizeof bytes);
    TagTree tree(3, 2);
    for (uint64_t leaf = 0; leaf < 6; ++leaf) EXPECT_TRUE(tree.decode(in, leaf, 1)) << leaf;
    // 3 bits for leaf 0, 2 for leaf 2 (its level-1 parent is new), 1 for each
    // of the others: 9 bits, the ninth in the byte after 0xFF.
    EXPECT_EQ(in.consumed(), 2u);
    EXPECT_EQ(in.bits(5), 0x1Fu);  // the rest of the second byte is untouched
}

// A huge tile whose only resolution is empty but whose precincts are one
// sample wide: walking its positions would never end.
TEST(PacketOrder, RefusesAPositionGridFarFinerThanThePackets) {
    TileGeometry tile;
    tile.area = {0, 0, int64_t{1} << 30, int64_t{1} << 30};
    ComponentGeometry c;
    ResolutionGeometry r;
    r.area = {5, 5, 5, 5};
    c.resolutions.push_back(r);
    tile.components.push_back(c);
    TileCoding coding;
    coding.layers = 1;
    coding.order = Progression::PCRL;
    EXPECT_THROW(packetOrder(tile, coding), StreamError);
    coding.order = Progression::LRCP;
    EXPECT_TRUE(packetOrder(tile, coding).empty());
}

}  // namespace
}  // namespace zv::j2k
