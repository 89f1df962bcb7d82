// Geometry of one tile as the coder partitions it: tile-components,
// resolutions, sub-bands, precincts and the code-blocks of each precinct, all
// on the integer grids of the codestream syntax.
#pragma once

#include <cstdint>
#include <vector>

#include "coding_params.h"

namespace zv::j2k {

struct Rect {
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

struct ResolutionGeometry {
    Rect area;  // on the resolution's own grid
    uint32_t precinctWidthExp = 0, precinctHeightExp = 0;
    uint32_t precinctsWide = 0, precinctsHigh = 0;
    // Precinct partition as seen from the sub-bands (halved above resolution 0).
    int64_t bandPrecinctX0 = 0, bandPrecinctY0 = 0;
    uint32_t bandPrecinctWidthExp = 0, bandPrecinctHeightExp = 0;
    uint32_t codeBlockWidthExp = 0, codeBlockHeightExp = 0;
    std::vector<Rect> bands;  // LL at resolution 0; HL, LH, HH above
    uint64_t precinctCount() const { return uint64_t{precinctsWide} * precinctsHigh; }
};

struct ComponentGeometry {
    Rect area;  // the tile-component
    uint32_t dx = 1, dy = 1;
    std::vector<ResolutionGeometry> resolutions;  // lowest first
};

struct TileGeometry {
    Rect area;  // on the reference grid
    std::vector<ComponentGeometry> components;
};

Rect tileArea(const ImageGrid& grid, uint32_t tileNumber);

TileGeometry tileGeometry(const ImageGrid& grid, const TileCoding& coding, uint32_t tileNumber);

struct BlockGrid {
    uint32_t wide = 0, high = 0;
    uint64_t count() const { return uint64_t{wide} * high; }
};

// The code-blocks that one sub-band contributes to one precinct.
BlockGrid precinctBlocks(const ResolutionGeometry& res, size_t band, uint64_t precinct);

// The samples of code-block k (row by row) of that grid, on the band's grid.
Rect precinctBlock(const ResolutionGeometry& res, size_t band, uint64_t precinct, uint64_t k);

inline int64_t ceilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }
inline int64_t ceilDivPow2(int64_t a, uint32_t e) { return (a + (int64_t{1} << e) - 1) >> e; }
inline int64_t floorDivPow2(int64_t a, uint32_t e) { return a >> e; }

}  // namespace zv::j2k
