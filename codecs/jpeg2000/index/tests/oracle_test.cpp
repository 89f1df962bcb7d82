// Encodes a table of cases with PLT, indexes them, and checks the index
// against what the stream itself shows: SOP marker numbers at every packet
// start, EPH at every header end, contiguous packets, every packet of every
// tile present once in its progression's order (under progression changes,
// the packets the changes visit), and a stream equal to the plain encode
// byte for byte. The plain encode, walked through its packet headers alone,
// gives the same index as the packet lengths the encoder wrote into PLT.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <set>
#include <tuple>

#include "codestream_index.h"
#include "test_encoder.h"

namespace zv::j2k {
namespace {

using testing::EncodeCase;

// Where the position progressions reach a precinct on the reference grid:
// its corner, or the tile's corner for the precincts that start before it.
// The precinct grid is anchored on the resolution's own grid (subsampling dx).
int64_t reachedAt(int64_t tile0, int64_t dx, int32_t level, int32_t exp, int64_t index) {
    const int64_t step = dx << level;
    const int64_t res0 = (tile0 + step - 1) / step;
    return std::max(tile0, (((res0 >> exp) + index) << exp) * step);
}

// The key whose order the progression follows.
std::array<int64_t, 6> orderKey(const CodestreamInfo& info, const TileInfo& t, const PacketInfo& p,
                                const EncodeCase& c) {
    const int64_t dx = c.subsampling;
    const int64_t tx =
        std::max<int64_t>(info.tileOriginX + (t.tileNumber % info.tilesWide) * int64_t{info.tileWidth}, c.origin);
    const int64_t ty =
        std::max<int64_t>(info.tileOriginY + (t.tileNumber / info.tilesWide) * int64_t{info.tileHeight}, c.origin);
    const int32_t level = info.decompositionLevels[0] - p.resolution;
    const int64_t y =
        reachedAt(ty, dx, level, t.precinctHeightExp[p.resolution], p.precinct / t.precinctsWide[p.resolution]);
    const int64_t x =
        reachedAt(tx, dx, level, t.precinctWidthExp[p.resolution], p.precinct % t.precinctsWide[p.resolution]);
    switch (info.progression) {
        case Progression::LRCP:
            return {p.layer, p.resolution, p.component, p.precinct, 0, 0};
        case Progression::RLCP:
            return {p.resolution, p.layer, p.component, p.precinct, 0, 0};
        case Progression::RPCL:
            return {p.resolution, y, x, p.component, p.layer, 0};
        case Progression::PCRL:
            return {y, x, p.component, p.resolution, p.layer, 0};
        default:
            return {p.component, y, x, p.resolution, p.layer, 0};
    }
}

// Whether a packet lies in one of the case's progression-change boxes
// "T1=r0,c0,l1,r1,c1,ORDER/..." (every packet does without changes). The
// cases give their components equal precinct grids, so component 0's
// precinct counts hold for all.
bool inChangeBoxes(const EncodeCase& c, int layer, int resolution, int component) {
    if (c.poc.empty()) return true;
    size_t at = 0;
    while (at < c.poc.size()) {
        int tile = 0, r0 = 0, c0 = 0, l1 = 0, r1 = 0, c1 = 0;
        if (std::sscanf(c.poc.c_str() + at, "T%d=%d,%d,%d,%d,%d", &tile, &r0, &c0, &l1, &r1, &c1) != 6) break;
        if (layer < l1 && resolution >= r0 && resolution < r1 && component >= c0 && component < c1) return true;
        const size_t slash = c.poc.find('/', at);
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    return false;
}

void checkAgainstStream(const EncodeCase& c, const IndexedStream& r) {
    const std::vector<uint8_t>& b = r.bytes;
    const CodestreamInfo& info = r.info;
    ASSERT_EQ(info.tiles.size(), size_t(info.tilesWide) * info.tilesHigh);
    for (const TileInfo& t : info.tiles) {
        SCOPED_TRACE("tile " + std::to_string(t.tileNumber));
        // Every packet of the tile (or of the progression changes' boxes), once.
        std::set<std::tuple<int, int, int, int>> seen;
        for (const PacketInfo& p : t.packets) {
            seen.insert({p.layer, p.resolution, p.component, p.precinct});
            EXPECT_TRUE(inChangeBoxes(c, p.layer, p.resolution, p.component)) << p.layer << p.resolution << p.component;
        }
        EXPECT_EQ(seen.size(), t.packets.size());
        int64_t expected = 0;
        for (int l = 0; l < info.layers; ++l) {
            for (size_t r = 0; r < t.precinctsWide.size(); ++r) {
                for (int k = 0; k < info.components; ++k) {
                    if (inChangeBoxes(c, l, int(r), k)) expected += int64_t{t.precinctsWide[r]} * t.precinctsHigh[r];
                }
            }
        }
        EXPECT_EQ(int64_t(t.packets.size()), expected);

        ASSERT_FALSE(t.parts.empty());
        EXPECT_EQ(b[t.parts[0].start], 0xFF);
        EXPECT_EQ(b[t.parts[0].start + 1], 0x90);
        for (const TilePartInfo& part : t.parts) {
            EXPECT_EQ(b[part.endHeader - 1], 0xFF);
            EXPECT_EQ(b[part.endHeader], 0x93);  // SOD
            if (part.packetCount == 0) {         // the encoder writes empty tile-parts at times
                EXPECT_EQ(part.endHeader, part.end);
                continue;
            }
            EXPECT_EQ(t.packets[part.firstPacket].start, part.endHeader + 1);
            EXPECT_EQ(t.packets[part.firstPacket + part.packetCount - 1].end, part.end);
        }
        for (size_t n = 0; n < t.packets.size(); ++n) {
            const PacketInfo& p = t.packets[n];
            SCOPED_TRACE("packet " + std::to_string(n));
            ASSERT_LE(p.start, p.endHeader);
            ASSERT_LE(p.endHeader, p.end);
            ASSERT_LT(p.end, int64_t(b.size()));
            if (c.sop) {
                EXPECT_EQ(b[p.start], 0xFF);
                EXPECT_EQ(b[p.start + 1], 0x91);
                EXPECT_EQ(b[p.start + 4] << 8 | b[p.start + 5], int(n & 0xFFFF));
            }
            if (c.eph) {
                EXPECT_EQ(b[p.endHeader - 1], 0xFF);
                EXPECT_EQ(b[p.endHeader], 0x92);
            }
            if (n > 0) {
                const PacketInfo& q = t.packets[n - 1];
                const bool newPart = std::any_of(t.parts.begin(), t.parts.end(),
                                                 [&](const TilePartInfo& tp) { return tp.firstPacket == int(n); });
                if (!newPart) {
                    EXPECT_EQ(p.start, q.end + 1);
                }
                if (c.poc.empty()) {
                    EXPECT_LT(orderKey(info, t, q, c), orderKey(info, t, p, c));
                }
            }
        }
        EXPECT_EQ(t.start, t.parts.front().start);
        EXPECT_EQ(t.end, t.parts.back().end);
    }
    EXPECT_EQ(info.codestreamSize, int64_t(b.size()));
    EXPECT_EQ(b[info.mainHeaderEnd + 1], 0xFF);
    EXPECT_EQ(b[info.mainHeaderEnd + 2], 0x90);  // the first SOT follows the main header
}

void expectSamePackets(const CodestreamInfo& a, const CodestreamInfo& b) {
    ASSERT_EQ(a.tiles.size(), b.tiles.size());
    for (size_t k = 0; k < a.tiles.size(); ++k) {
        const TileInfo &s = a.tiles[k], &t = b.tiles[k];
        EXPECT_EQ(std::tie(s.start, s.endHeader, s.end), std::tie(t.start, t.endHeader, t.end)) << k;
        ASSERT_EQ(s.parts.size(), t.parts.size()) << k;
        for (size_t n = 0; n < s.parts.size(); ++n) {
            EXPECT_EQ(std::tie(s.parts[n].firstPacket, s.parts[n].packetCount),
                      std::tie(t.parts[n].firstPacket, t.parts[n].packetCount))
                << k << " part " << n;
        }
        ASSERT_EQ(s.packets.size(), t.packets.size()) << k;
        for (size_t n = 0; n < s.packets.size(); ++n) {
            const PacketInfo &p = s.packets[n], &q = t.packets[n];
            EXPECT_EQ(std::tie(p.start, p.endHeader, p.end, p.layer, p.resolution, p.component, p.precinct),
                      std::tie(q.start, q.endHeader, q.end, q.layer, q.resolution, q.component, q.precinct))
                << k << " packet " << n;
        }
    }
}

void checkCase(const EncodeCase& c, const std::vector<uint8_t>& plain, const std::vector<uint8_t>& withPlt) {
    SCOPED_TRACE(testing::describe(c));
    ASSERT_FALSE(plain.empty());
    ASSERT_GT(withPlt.size(), plain.size());
    const IndexedStream r = indexEncodedStream(withPlt.data(), withPlt.size());
    EXPECT_TRUE(r.bytes == plain) << "sizes " << r.bytes.size() << " and " << plain.size();
    ASSERT_TRUE(r.indexed) << r.error;
    checkAgainstStream(c, r);
    // The plain stream, walked through its packet headers alone.
    const IndexedStream walked = indexEncodedStream(plain.data(), plain.size());
    EXPECT_TRUE(walked.bytes == plain);
    ASSERT_TRUE(walked.indexed) << walked.error;
    expectSamePackets(walked.info, r.info);
}

void runCase(const EncodeCase& c) { checkCase(c, testing::encodeCase(c, false), testing::encodeCase(c, true)); }

TEST(CodestreamIndexOracle, ProgressionsTilesLayersPrecinctsWithSopAndEph) {
    for (int prog = 0; prog < 5; ++prog) {
        for (int tiles : {1, 4}) {
            for (int layers : {1, 3}) {
                for (bool precincts : {false, true}) {
                    EncodeCase c;
                    c.width = 64;
                    c.height = 48;
                    if (tiles == 4) {
                        c.tileWidth = 32;
                        c.tileHeight = 24;
                    }
                    c.progression = prog;
                    c.layers = layers;
                    c.customPrecincts = precincts;
                    c.sop = c.eph = true;
                    runCase(c);
                }
            }
        }
    }
}

// Geometry and coding options that change how packets are laid out or read.
TEST(CodestreamIndexOracle, GeometryAndCodingVariants) {
    std::vector<EncodeCase> cases;
    auto add = [&](auto edit) {
        EncodeCase c;
        c.sop = c.eph = true;
        c.layers = 3;
        c.customPrecincts = true;
        c.lossy = true;
        edit(c);
        cases.push_back(c);
    };
    for (int prog = 0; prog < 5; ++prog) {
        // Three components, partial tiles offset from the origin.
        add([&](EncodeCase& c) {
            c.progression = prog;
            c.components = 3;
            c.width = 90;
            c.height = 80;
            c.origin = 5;
            c.tileWidth = c.tileHeight = 46;
            c.tileOrigin = 3;
        });
        // Subsampled components.
        add([&](EncodeCase& c) {
            c.progression = prog;
            c.components = 2;
            c.subsampling = 2;
            c.width = 70;
            c.height = 66;
            c.tileWidth = c.tileHeight = 40;
        });
        // Tile-parts split by resolution, layer and component.
        for (char tp : {'R', 'L', 'C'}) {
            add([&](EncodeCase& c) {
                c.progression = prog;
                c.components = 3;
                c.tilePartFlag = tp;
                c.tileWidth = c.tileHeight = 32;
                c.tlm = true;
            });
        }
    }
    // Mode switches: bypass, terminate all, both, and the other flags.
    for (int style : {0x01, 0x04, 0x05, 0x02 | 0x08 | 0x10 | 0x20, 0x3F}) {
        add([&](EncodeCase& c) {
            c.codeBlockStyle = style;
            c.layers = 5;
            c.width = c.height = 96;
            c.codeBlockSize = 32;
        });
    }
    // Without SOP/EPH, lossy rates, large code-blocks, JP2 with TLM.
    add([](EncodeCase& c) {
        c.sop = c.eph = false;
        c.progression = 2;
        c.tileWidth = c.tileHeight = 24;
    });
    add([](EncodeCase& c) {
        c.sop = false;
        c.lossy = false;
        c.components = 3;
        c.progression = 3;
    });
    add([](EncodeCase& c) {
        c.eph = false;
        c.codeBlockSize = 64;
        c.width = c.height = 160;
        c.customPrecincts = false;
    });
    add([](EncodeCase& c) {
        c.jp2 = true;
        c.tlm = true;
        c.tileWidth = c.tileHeight = 32;
        c.progression = 4;
    });
    add([](EncodeCase& c) {
        c.jp2 = true;
        c.components = 3;
        c.tilePartFlag = 'R';
    });
    for (const EncodeCase& c : cases) runCase(c);
}

// Whether every tile-component spans at least 2^(resolutions - 1) samples
// each way, edge tiles included.
bool everyTileHoldsItsLevels(const EncodeCase& c) {
    const int64_t need = int64_t{1} << (c.resolutions - 1), sub = c.subsampling;
    auto spans = [&](int64_t tile, int64_t origin, int64_t extent) {
        const int64_t size = tile ? tile : extent;
        const int64_t start = tile ? c.tileOrigin : origin;
        for (int64_t a = start; a < origin + extent; a += size) {
            const int64_t lo = std::max(a, origin), hi = std::min(a + size, origin + extent);
            if (hi <= lo) continue;
            if ((hi + sub - 1) / sub - (lo + sub - 1) / sub < need) return false;
        }
        return true;
    };
    return spans(c.tileWidth, c.origin, c.width) && spans(c.tileHeight, c.origin, c.height);
}

// Seeded random geometry and coding: every case OpenJPEG accepts must index,
// and come back equal to its plain encode.
TEST(CodestreamIndexOracle, RandomGeometryAndCoding) {
    std::mt19937 random(16);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    int encoded = 0;
    const int count = 100;
    for (int k = 0; k < count; ++k) {
        EncodeCase c;
        c.width = static_cast<uint32_t>(pick(8, 140));
        c.height = static_cast<uint32_t>(pick(8, 140));
        c.components = static_cast<uint32_t>(pick(0, 2) == 0 ? 3 : pick(1, 2));
        c.subsampling = static_cast<uint32_t>(pick(0, 3) == 0 ? 2 : 1);
        c.origin = static_cast<uint32_t>(pick(0, 1) ? pick(0, 9) : 0);
        if (pick(0, 1)) {
            c.tileWidth = static_cast<uint32_t>(pick(16, 80));
            c.tileHeight = static_cast<uint32_t>(pick(16, 80));
            c.tileOrigin = static_cast<uint32_t>(pick(0, static_cast<int>(c.origin)));
        }
        c.progression = pick(0, 4);
        c.layers = pick(1, 4);
        c.resolutions = pick(1, 5);
        c.customPrecincts = pick(0, 1);
        c.sop = pick(0, 1);
        c.eph = pick(0, 1);
        c.codeBlockStyle = pick(0, 1) ? pick(0, 63) : 0;
        c.codeBlockSize = 4 << pick(0, 4);
        c.lossy = pick(0, 1);
        if (pick(0, 3) == 0) c.tilePartFlag = "RLC"[pick(0, 2)];
        c.tlm = pick(0, 1);
        c.jp2 = pick(0, 1);
        c.seed = static_cast<uint32_t>(k);
        if (!everyTileHoldsItsLevels(c)) continue;  // OpenJPEG asserts on such edge tiles
        // OpenJPEG's own limits; the PLT segments also take room from its
        // output budget, so a few streams fit only without them.
        std::string refusal;
        const std::vector<uint8_t> plain = testing::encodeCase(c, false, &refusal);
        const std::vector<uint8_t> withPlt = testing::encodeCase(c, true, &refusal);
        if (plain.empty() || withPlt.empty()) continue;
        ++encoded;
        checkCase(c, plain, withPlt);
    }
    EXPECT_GT(encoded, count / 2);
}

// Progression changes, also those that leave packets out (resolutions,
// components or layers no change visits): the index lists the packets the
// changes visit, in their order.
TEST(CodestreamIndexOracle, ProgressionChanges) {
    const char* pocs[] = {
        "T1=0,0,3,4,3,RLCP",
        "T1=0,0,3,2,3,RLCP/T1=2,0,3,4,3,LRCP",
        "T1=0,0,3,4,1,CPRL/T1=0,1,3,4,3,RPCL",
        "T1=0,0,3,3,3,RLCP",
        "T1=0,0,3,4,2,PCRL",
        "T1=0,0,2,4,3,LRCP",
        "T1=0,1,3,4,3,CPRL/T1=1,0,1,3,1,RPCL",
    };
    for (const char* poc : pocs) {
        EncodeCase c;
        c.components = 3;
        c.layers = 3;
        c.sop = c.eph = true;
        c.customPrecincts = true;
        c.lossy = true;
        c.poc = poc;
        runCase(c);
    }
}

// Under overlapping progression changes the encoder writes the shared packets
// twice; such a stream has no index, but its bytes still come back whole.
TEST(CodestreamIndexOracle, RepeatedPacketsGiveTheStreamWithoutIndex) {
    EncodeCase c;
    c.components = 3;
    c.layers = 2;
    c.lossy = true;
    c.poc = "T1=0,0,2,4,3,PCRL/T1=0,0,2,4,3,LRCP";
    const std::vector<uint8_t> plain = testing::encodeCase(c, false);
    const std::vector<uint8_t> withPlt = testing::encodeCase(c, true);
    const IndexedStream r = indexEncodedStream(withPlt.data(), withPlt.size());
    EXPECT_FALSE(r.indexed);
    EXPECT_EQ(r.error, "tile 0: PLT lists 48 packets, the tile has 24");
    EXPECT_TRUE(r.bytes == plain);
}

// Precincts halved down to one sample above the lowest resolution are outside
// the codestream syntax: no index, the stream's bytes whole.
TEST(CodestreamIndexOracle, OneSamplePrecinctsAboveResolutionZeroGiveTheStreamWithoutIndex) {
    EncodeCase c;
    c.width = c.height = 64;
    c.resolutions = 6;
    c.customPrecincts = true;
    const std::vector<uint8_t> plain = testing::encodeCase(c, false);
    const std::vector<uint8_t> withPlt = testing::encodeCase(c, true);
    const IndexedStream r = indexEncodedStream(withPlt.data(), withPlt.size());
    EXPECT_FALSE(r.indexed);
    EXPECT_EQ(r.error, "precinct size 1 above the lowest resolution");
    EXPECT_TRUE(r.bytes == plain);
}

}  // namespace
}  // namespace zv::j2k
