// What an index knows about one encoded JPEG 2000 codestream: image and tile
// geometry, coding order, and where the headers, tiles, tile-parts and packets
// lie. Positions are byte offsets in the encoded output (for a JP2 file, from
// the start of the file); "end" positions name the last byte of their range.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zv::j2k {

enum class Progression : int32_t { LRCP = 0, RLCP = 1, RPCL = 2, PCRL = 3, CPRL = 4 };

struct PacketInfo {
    int64_t start = 0;      // first byte (the SOP marker when there is one)
    int64_t endHeader = 0;  // last byte of the packet header (of its EPH marker when there is one)
    int64_t end = 0;        // last byte
    int32_t layer = 0;
    int32_t resolution = 0;
    int32_t component = 0;
    int32_t precinct = 0;
    double distortion = 0.0;  // the encoder reports none
};

struct TilePartInfo {
    int64_t start = 0;      // the SOT marker
    int64_t endHeader = 0;  // last byte of the SOD marker
    int64_t end = 0;
    int32_t firstPacket = 0;  // index into the tile's packet list
    int32_t packetCount = 0;
};

struct TileInfo {
    int32_t tileNumber = 0;
    int64_t start = 0;        // SOT of its first tile-part
    int64_t endHeader = 0;    // end of the first tile-part's header
    int64_t end = 0;          // last byte of its last tile-part
    int64_t pixelCount = 0;   // samples of the tile over all components
    double distortion = 0.0;  // the encoder reports none
    // Per resolution 0..D of component 0 (lowest first).
    std::vector<int32_t> precinctsWide, precinctsHigh;
    std::vector<int32_t> precinctWidthExp, precinctHeightExp;
    int64_t largestPrecinctCount = 0;  // over every component and resolution
    std::vector<TilePartInfo> parts;
    std::vector<PacketInfo> packets;  // in codestream order
};

struct MarkerInfo {
    uint16_t type = 0;
    int64_t position = 0;  // the marker's first byte
    int32_t length = 0;    // its segment length field; 0 for a marker without segment
};

struct CodestreamInfo {
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    Progression progression = Progression::LRCP;
    int32_t tileWidth = 0, tileHeight = 0;
    int32_t tileOriginX = 0, tileOriginY = 0;
    int32_t tilesWide = 0, tilesHigh = 0;
    int32_t components = 0;
    int32_t layers = 0;
    std::vector<int32_t> decompositionLevels;  // per component
    int64_t mainHeaderStart = 0;               // the SOC marker
    int64_t mainHeaderEnd = 0;                 // last byte of the main header
    int64_t codestreamSize = 0;                // bytes of the encoded output
    double largestDistortion = 0.0;
    std::vector<TileInfo> tiles;      // in tile-number order
    std::vector<MarkerInfo> markers;  // main-header markers
};

}  // namespace zv::j2k
