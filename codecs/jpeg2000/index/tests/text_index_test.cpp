// The text index: its exact text with and without the distortion and pixel
// columns, and the file it goes to.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "text_index.h"

namespace zv::j2k {
namespace {

// Two packets of an 8 x 8 one-tile image with one decomposition level.
CodestreamInfo smallInfo(Progression order) {
    CodestreamInfo info;
    info.imageWidth = info.imageHeight = 8;
    info.progression = order;
    info.tileWidth = info.tileHeight = 8;
    info.tilesWide = info.tilesHigh = 1;
    info.components = 1;
    info.layers = 1;
    info.decompositionLevels = {1};
    info.mainHeaderStart = 0;
    info.mainHeaderEnd = 80;
    info.codestreamSize = 120;
    TileInfo t;
    t.start = 81;
    t.endHeader = 95;
    t.end = 117;
    t.precinctWidthExp = t.precinctHeightExp = {15, 15};
    t.precinctsWide = t.precinctsHigh = {1, 1};
    t.parts.push_back({81, 95, 117, 0, 2});
    PacketInfo p0;
    p0.start = 96;
    p0.endHeader = 99;
    p0.end = 105;
    PacketInfo p1 = p0;
    p1.start = 106;
    p1.endHeader = 108;
    p1.end = 117;
    p1.resolution = 1;
    t.packets = {p0, p1};
    info.tiles.push_back(t);
    info.markers = {{0xFF4F, 0, 0}, {0xFF51, 2, 41}};
    return info;
}

TEST(TextIndex, NoDistortionNoPixelCountLeavesTheirColumnsAndTotalsOut) {
    const std::string expected =
        "8 8\n"
        "0\n"
        "8 8\n"
        "1 1\n"
        "1\n"
        "1\n"
        "1\n"
        "[32768,32768] [32768,32768] \n"
        "0\n"
        "80\n"
        "120\n"
        "\n"
        "INFO ON TILES\n"
        "tileno start_pos  end_hd  end_tile   nbparts\n"
        "   0        81        95       117         1\n"
        "\n"
        "TILE 0 DETAILS\n"
        "part_nb tileno  start_pack num_packs  start_pos end_tph_pos   end_pos\n"
        "   0         0           0         2         81          95       117\n"
        "LRCP\n"
        "pack_nb tileno layno resno compno precno start_pos end_ph_pos end_pos\n"
        "   0      0       0     0      0       0        96         99     105\n"
        "   1      0       0     1      0       0       106        108     117\n"
        "\n"
        "MARKER LIST\n"
        "2\n"
        "type\tstart_pos    length\n"
        "FF4F\t        0         0\n"
        "FF51\t        2        41\n";
    EXPECT_EQ(formatTextIndex(smallInfo(Progression::LRCP)), expected);
}

TEST(TextIndex, DistortionAndPixelColumnsWithTotals) {
    CodestreamInfo info = smallInfo(Progression::RLCP);
    info.tiles[0].distortion = 2.5;
    info.tiles[0].pixelCount = 64;
    info.tiles[0].packets[0].distortion = 1.0;
    info.tiles[0].packets[1].distortion = 0.5;
    info.largestDistortion = 1.0;
    const std::string expected =
        "8 8\n"
        "1\n"
        "8 8\n"
        "1 1\n"
        "1\n"
        "1\n"
        "1\n"
        "[32768,32768] [32768,32768] \n"
        "0\n"
        "80\n"
        "120\n"
        "\n"
        "INFO ON TILES\n"
        "tileno start_pos  end_hd  end_tile   nbparts         disto     nbpix  disto/nbpix\n"
        "   0        81        95       117         1 2.500000e+00        64 3.906250e-02\n"
        "\n"
        "TILE 0 DETAILS\n"
        "part_nb tileno  start_pack num_packs  start_pos end_tph_pos   end_pos\n"
        "   0         0           0         2         81          95       117\n"
        "RLCP\n"
        "pack_nb tileno resno layno compno precno start_pos end_ph_pos end_pos\n"
        " disto\n"
        "   0      0     0       0      0      0        96          99     105 1.000000e+00\n"
        "   1      0     1       0      0      0       106         108     117 5.000000e-01\n"
        "1.000000e+00\n"
        "1.50000000e+00\n"
        "\n"
        "MARKER LIST\n"
        "2\n"
        "type\tstart_pos    length\n"
        "FF4F\t        0         0\n"
        "FF51\t        2        41\n";
    EXPECT_EQ(formatTextIndex(info), expected);
}

TEST(TextIndex, FileHoldsTheTextOrTheWriterFails) {
    const CodestreamInfo info = smallInfo(Progression::CPRL);
    EXPECT_EQ(writeTextIndexFile(nullptr, "unused.idx"), TextIndexResult::kNoInformation);
    EXPECT_EQ(writeTextIndexFile(&info, "no-such-folder/x/index.idx"), TextIndexResult::kOpenFailed);
    const std::string name = ::testing::TempDir() + "text_index_test.idx";
    ASSERT_EQ(writeTextIndexFile(&info, name), TextIndexResult::kOk);
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), formatTextIndex(info));
    std::remove(name.c_str());
}

}  // namespace
}  // namespace zv::j2k
