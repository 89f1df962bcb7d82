// The coding parameters a packet walk needs, read from the SIZ, COD, COC and
// POC marker segments of the main header and of a tile's headers.
#pragma once

#include <cstdint>
#include <vector>

#include "codestream_info.h"
#include "codestream_layout.h"

namespace zv::j2k {

struct ComponentGrid {
    uint32_t dx = 1, dy = 1;  // subsampling
    uint32_t precision = 0;   // bits per sample
    bool isSigned = false;
};

struct ImageGrid {
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // image area on the reference grid
    uint32_t tileWidth = 0, tileHeight = 0;
    uint32_t tileX0 = 0, tileY0 = 0;
    uint32_t tilesWide = 0, tilesHigh = 0;
    std::vector<ComponentGrid> components;
};

// Code-block style flags that change how a packet header splits the coding passes.
namespace cblk_style {
constexpr uint8_t kBypass = 0x01;
constexpr uint8_t kTerminateAll = 0x04;
}  // namespace cblk_style

struct ComponentCoding {
    uint32_t resolutions = 0;  // decomposition levels + 1
    uint32_t codeBlockWidthExp = 0, codeBlockHeightExp = 0;
    uint8_t codeBlockStyle = 0;
    std::vector<uint8_t> precinctWidthExp, precinctHeightExp;  // per resolution, lowest first
};

struct ProgressionChange {
    uint32_t resolutionStart = 0, componentStart = 0;
    uint32_t layerEnd = 0, resolutionEnd = 0, componentEnd = 0;  // exclusive
    Progression order = Progression::LRCP;
};

struct TileCoding {
    bool sop = false, eph = false;
    Progression order = Progression::LRCP;
    uint32_t layers = 0;
    std::vector<ComponentCoding> components;
    std::vector<ProgressionChange> changes;  // empty: one pass in `order` over everything
};

// Throws StreamError when a segment is missing or malformed.
ImageGrid readImageGrid(const uint8_t* data, const std::vector<MarkerSegment>& mainMarkers);

// The parameters in force for every tile after the main header.
TileCoding readMainCoding(const uint8_t* data, const std::vector<MarkerSegment>& mainMarkers, const ImageGrid& grid);

// The parameters of one tile: the main ones overridden by the COD/COC of its
// first tile-part's header and by the POC segments of its tile-part headers.
TileCoding readTileCoding(const TileCoding& main, const uint8_t* data, const std::vector<const TilePartLayout*>& parts,
                          const ImageGrid& grid);

}  // namespace zv::j2k
