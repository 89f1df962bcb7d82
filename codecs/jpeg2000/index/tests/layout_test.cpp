// The marker walk and the PLT removal on hand-made streams, and how the index
// meets broken input: a reason, never a crash, and the stream's bytes kept
// whenever its markers can still be followed.
#include <gtest/gtest.h>

#include "byte_order.h"
#include "codestream_index.h"
#include "codestream_layout.h"
#include "plt_removal.h"
#include "test_encoder.h"

namespace zv::j2k {
namespace {

TEST(PacketLengths, SevenBitGroupsWithContinuationBits) {
    const uint8_t body[] = {0x05, 0x81, 0x00, 0x82, 0x80, 0x01};
    std::vector<uint32_t> lengths;
    readPacketLengths(body, sizeof body, lengths);
    EXPECT_EQ(lengths, (std::vector<uint32_t>{5, 128, 32769}));

    const uint8_t unfinished[] = {0x05, 0x81};
    EXPECT_THROW(readPacketLengths(unfinished, sizeof unfinished, lengths), StreamError);
    const uint8_t tooLong[] = {0x8F, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
    EXPECT_THROW(readPacketLengths(tooLong, sizeof tooLong, lengths), StreamError);
}

// A codestream skeleton: SOC, a 16-bit TLM, two tile-parts each with a PLT
// segment before SOD and 3 data bytes, EOC; optionally in a JP2 file whose
// codestream box uses the 64-bit length.
struct Skeleton {
    std::vector<uint8_t> bytes;
    void u8(uint32_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v) { u8(v >> 8), u8(v); }
    void u32(uint32_t v) { u16(v >> 16), u16(v); }
};

std::vector<uint8_t> skeleton(bool withPlt, bool jp2) {
    Skeleton s;
    const uint32_t partLength = 12 + 2 + 3 + (withPlt ? 6 : 0);
    if (jp2) {
        const uint8_t signature[] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
        s.bytes.assign(signature, signature + sizeof signature);
        s.u32(1);
        s.u32(0x6A703263);  // jp2c
        const uint64_t box = 16 + 2 + 12 + 2 * partLength + 2;
        s.u32(static_cast<uint32_t>(box >> 32));
        s.u32(static_cast<uint32_t>(box));
    }
    s.u16(marker::SOC);
    s.u16(marker::TLM), s.u16(10), s.u8(0), s.u8(0x10), s.u8(0), s.u16(partLength), s.u8(1), s.u16(partLength);
    for (int part = 0; part < 2; ++part) {
        s.u16(marker::SOT), s.u16(10), s.u16(part == 0 ? 0 : 1), s.u32(partLength), s.u8(0), s.u8(1);
        if (withPlt) s.u16(marker::PLT), s.u16(4), s.u8(0), s.u8(3);
        s.u16(marker::SOD);
        s.u8(0x80), s.u8(0x11), s.u8(0x22);
    }
    s.u16(marker::EOC);
    return s.bytes;
}

TEST(PltRemoval, MendsTileLengthsTlmAndTheCodestreamBox) {
    for (bool jp2 : {false, true}) {
        SCOPED_TRACE(jp2 ? "JP2" : "J2K");
        const std::vector<uint8_t> with = skeleton(true, jp2);
        const CodestreamLayout layout = walkCodestream(with.data(), with.size());
        ASSERT_EQ(layout.tileParts.size(), 2u);
        EXPECT_EQ(layout.tileParts[1].packetLengths, std::vector<uint32_t>{3});
        EXPECT_EQ(removePacketLengthMarkers(with.data(), with.size(), layout), skeleton(false, jp2));
    }
}

TEST(PltRemoval, TlmThatDisagreesWithATilePartIsRefused) {
    std::vector<uint8_t> with = skeleton(true, false);
    with[2 + 4 + 2 + 1] ^= 1;  // the first Ptlm's low byte
    const IndexedStream r = indexEncodedStream(with.data(), with.size());
    EXPECT_TRUE(r.bytes.empty());
    EXPECT_EQ(r.error, "TLM entry 0 disagrees with its tile-part");
}

class BrokenStreams : public ::testing::Test {
protected:
    void SetUp() override {
        c.width = c.height = 40;
        c.layers = 2;
        c.sop = c.eph = true;
        c.tlm = true;
        c.tileWidth = c.tileHeight = 20;
        c.lossy = true;
        plain = testing::encodeCase(c, false);
        withPlt = testing::encodeCase(c, true);
        const CodestreamLayout layout = walkCodestream(withPlt.data(), withPlt.size());
        firstPart = layout.tileParts[0];
    }
    testing::EncodeCase c;
    std::vector<uint8_t> plain, withPlt;
    TilePartLayout firstPart;
};

TEST_F(BrokenStreams, WhatCannotBeWalkedGivesNoBytes) {
    const struct {
        const char* name;
        size_t position;
        uint8_t value;
        const char* error;
    } cases[] = {
        {"SOC", 0, 0x00, "the codestream does not start with SOC"},
        {"Psot beyond EOC", firstPart.start + 6, 0x7F, "tile-part at byte"},
        {"EOC", withPlt.size() - 1, 0x00, "the codestream does not end with EOC"},
        {"PLT length", firstPart.markers.back().position + 3, 0x02, "empty PLT segment"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<uint8_t> s = withPlt;
        s[k.position] = k.value;
        const IndexedStream r = indexEncodedStream(s.data(), s.size());
        EXPECT_TRUE(r.bytes.empty());
        EXPECT_FALSE(r.indexed);
        EXPECT_NE(r.error.find(k.error), std::string::npos) << r.error;
    }
    for (size_t cut = 0; cut < withPlt.size(); cut += 23) {
        const IndexedStream r = indexEncodedStream(withPlt.data(), cut);
        EXPECT_TRUE(r.bytes.empty()) << cut;
        EXPECT_FALSE(r.error.empty()) << cut;
    }
}

TEST_F(BrokenStreams, PacketsThatDisagreeWithTheirLengthsGiveTheBytesWithoutIndex) {
    // A packet length one too long and the next one too short: the tile-part
    // still adds up, the first packet's header does not.
    std::vector<uint8_t> s = withPlt;
    const MarkerSegment& plt = firstPart.markers.back();
    ASSERT_EQ(plt.code, marker::PLT);
    size_t at = plt.bodyPosition() + 1;
    while (s[at] & 0x80) ++at;
    ASSERT_LT(s[at] & 0x7F, 0x7F);
    s[at] += 1;
    ++at;
    while (s[at] & 0x80) ++at;
    s[at] -= 1;
    const IndexedStream r = indexEncodedStream(s.data(), s.size());
    EXPECT_FALSE(r.indexed);
    EXPECT_TRUE(r.bytes == plain);
    EXPECT_NE(r.error.find("tile 0: packet"), std::string::npos) << r.error;
}

// Without PLT the packet headers are the only guide: a header that
// announces more than its tile-part holds, or a tile-part with bytes after
// its last packet, gives the stream without index.
TEST_F(BrokenStreams, PlainStreamsWhosePacketsDoNotAddUpGiveTheBytesWithoutIndex) {
    testing::EncodeCase noTlm = c;  // Psot is mended below; TLM would disagree
    noTlm.tlm = false;
    const std::vector<uint8_t> plain = testing::encodeCase(noTlm, false);
    ASSERT_TRUE(indexEncodedStream(plain.data(), plain.size()).indexed);
    const CodestreamLayout layout = walkCodestream(plain.data(), plain.size());
    const TilePartLayout& part = layout.tileParts.front();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    std::vector<uint8_t> extra = plain;
    // One byte more in the tile-part: Psot grows and the byte follows the last packet.
    extra.insert(extra.begin() + static_cast<long>(part.end), 0x00);
    writeU32(extra.data() + part.start + 6, readU32(extra.data() + part.start + 6) + 1);
    std::vector<uint8_t> shorter = plain;
    // One byte less: the last packet runs past its tile-part.
    shorter.erase(shorter.begin() + static_cast<long>(part.end) - 1);
    writeU32(shorter.data() + part.start + 6, readU32(shorter.data() + part.start + 6) - 1);
    const Case cases[] = {
        {"a byte after the last packet", extra, "is beyond the packets the tile has"},
        {"the last packet cut", shorter, "packet 7 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IndexedStream r = indexEncodedStream(c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(r.indexed);
        EXPECT_TRUE(r.bytes == c.bytes);
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
}

TEST_F(BrokenStreams, EveryByteFlippedIsHandled) {
    for (size_t k = 0; k < withPlt.size(); ++k) {
        std::vector<uint8_t> s = withPlt;
        s[k] ^= 0xA5;
        const IndexedStream r = indexEncodedStream(s.data(), s.size());
        if (r.indexed) {
            for (const TileInfo& t : r.info.tiles) {
                for (const PacketInfo& p : t.packets) ASSERT_LT(p.end, int64_t(r.bytes.size())) << k;
            }
        } else {
            EXPECT_FALSE(r.error.empty()) << k;
        }
    }
}

}  // namespace
}  // namespace zv::j2k
