#include "tile_geometry.h"

#include <algorithm>

#include "byte_order.h"

namespace zv::j2k {

Rect tileArea(const ImageGrid& grid, uint32_t tileNumber) {
    const int64_t p = tileNumber % grid.tilesWide;
    const int64_t q = tileNumber / grid.tilesWide;
    Rect r;
    r.x0 = std::max<int64_t>(grid.tileX0 + p * grid.tileWidth, grid.x0);
    r.y0 = std::max<int64_t>(grid.tileY0 + q * grid.tileHeight, grid.y0);
    r.x1 = std::min<int64_t>(grid.tileX0 + (p + 1) * grid.tileWidth, grid.x1);
    r.y1 = std::min<int64_t>(grid.tileY0 + (q + 1) * grid.tileHeight, grid.y1);
    return r;
}

TileGeometry tileGeometry(const ImageGrid& grid, const TileCoding& coding, uint32_t tileNumber) {
    TileGeometry tile;
    tile.area = tileArea(grid, tileNumber);
    for (size_t c = 0; c < grid.components.size(); ++c) {
        const ComponentCoding& cc = coding.components[c];
        ComponentGeometry comp;
        comp.dx = grid.components[c].dx;
        comp.dy = grid.components[c].dy;
        comp.area = {ceilDiv(tile.area.x0, comp.dx), ceilDiv(tile.area.y0, comp.dy), ceilDiv(tile.area.x1, comp.dx),
                     ceilDiv(tile.area.y1, comp.dy)};
        for (uint32_t r = 0; r < cc.resolutions; ++r) {
            const uint32_t level = cc.resolutions - 1 - r;
            ResolutionGeometry res;
            res.area = {ceilDivPow2(comp.area.x0, level), ceilDivPow2(comp.area.y0, level),
                        ceilDivPow2(comp.area.x1, level), ceilDivPow2(comp.area.y1, level)};
            res.precinctWidthExp = cc.precinctWidthExp[r];
            res.precinctHeightExp = cc.precinctHeightExp[r];
            const int64_t px0 = floorDivPow2(res.area.x0, res.precinctWidthExp) << res.precinctWidthExp;
            const int64_t py0 = floorDivPow2(res.area.y0, res.precinctHeightExp) << res.precinctHeightExp;
            const int64_t px1 = ceilDivPow2(res.area.x1, res.precinctWidthExp) << res.precinctWidthExp;
            const int64_t py1 = ceilDivPow2(res.area.y1, res.precinctHeightExp) << res.precinctHeightExp;
            if (!res.area.empty()) {
                res.precinctsWide = static_cast<uint32_t>((px1 - px0) >> res.precinctWidthExp);
                res.precinctsHigh = static_cast<uint32_t>((py1 - py0) >> res.precinctHeightExp);
            }
            if (r == 0) {
                res.bandPrecinctX0 = px0;
                res.bandPrecinctY0 = py0;
                res.bandPrecinctWidthExp = res.precinctWidthExp;
                res.bandPrecinctHeightExp = res.precinctHeightExp;
                res.bands.push_back(res.area);
            } else {
                if (res.precinctWidthExp == 0 || res.precinctHeightExp == 0) {
                    throw StreamError("precinct size 1 above the lowest resolution");
                }
                res.bandPrecinctX0 = ceilDivPow2(px0, 1);
                res.bandPrecinctY0 = ceilDivPow2(py0, 1);
                res.bandPrecinctWidthExp = res.precinctWidthExp - 1;
                res.bandPrecinctHeightExp = res.precinctHeightExp - 1;
                for (int band = 1; band <= 3; ++band) {
                    const int64_t xob = band & 1, yob = band >> 1;
                    res.bands.push_back({ceilDivPow2(comp.area.x0 - (xob << level), level + 1),
                                         ceilDivPow2(comp.area.y0 - (yob << level), level + 1),
                                         ceilDivPow2(comp.area.x1 - (xob << level), level + 1),
                                         ceilDivPow2(comp.area.y1 - (yob << level), level + 1)});
                }
            }
            res.codeBlockWidthExp = std::min(cc.codeBlockWidthExp, res.bandPrecinctWidthExp);
            res.codeBlockHeightExp = std::min(cc.codeBlockHeightExp, res.bandPrecinctHeightExp);
            comp.resolutions.push_back(std::move(res));
        }
        tile.components.push_back(std::move(comp));
    }
    return tile;
}

namespace {

// The part of the band inside the precinct.
Rect precinctInBand(const ResolutionGeometry& res, size_t band, uint64_t precinct) {
    const Rect& b = res.bands[band];
    const int64_t i = static_cast<int64_t>(precinct % res.precinctsWide);
    const int64_t j = static_cast<int64_t>(precinct / res.precinctsWide);
    const int64_t cx0 = res.bandPrecinctX0 + (i << res.bandPrecinctWidthExp);
    const int64_t cy0 = res.bandPrecinctY0 + (j << res.bandPrecinctHeightExp);
    return {std::max(cx0, b.x0), std::max(cy0, b.y0), std::min(cx0 + (int64_t{1} << res.bandPrecinctWidthExp), b.x1),
            std::min(cy0 + (int64_t{1} << res.bandPrecinctHeightExp), b.y1)};
}

}  // namespace

Rect precinctBlock(const ResolutionGeometry& res, size_t band, uint64_t precinct, uint64_t k) {
    const BlockGrid g = precinctBlocks(res, band, precinct);
    if (g.wide == 0) return {};
    const Rect p = precinctInBand(res, band, precinct);
    const uint32_t ew = res.codeBlockWidthExp, eh = res.codeBlockHeightExp;
    const int64_t bx0 = (floorDivPow2(p.x0, ew) + static_cast<int64_t>(k % g.wide)) << ew;
    const int64_t by0 = (floorDivPow2(p.y0, eh) + static_cast<int64_t>(k / g.wide)) << eh;
    return {std::max(bx0, p.x0), std::max(by0, p.y0), std::min(bx0 + (int64_t{1} << ew), p.x1),
            std::min(by0 + (int64_t{1} << eh), p.y1)};
}

BlockGrid precinctBlocks(const ResolutionGeometry& res, size_t band, uint64_t precinct) {
    const Rect& b = res.bands[band];
    if (b.empty() || res.precinctsWide == 0) return {};
    const Rect p = precinctInBand(res, band, precinct);
    const int64_t x0 = p.x0, y0 = p.y0, x1 = p.x1, y1 = p.y1;
    const uint32_t ew = res.codeBlockWidthExp, eh = res.codeBlockHeightExp;
    const int64_t wide = (ceilDivPow2(x1, ew) << ew) - (floorDivPow2(x0, ew) << ew);
    const int64_t high = (ceilDivPow2(y1, eh) << eh) - (floorDivPow2(y0, eh) << eh);
    BlockGrid g;
    g.wide = static_cast<uint32_t>(std::max<int64_t>(wide >> ew, 0));
    g.high = static_cast<uint32_t>(std::max<int64_t>(high >> eh, 0));
    return g;
}

}  // namespace zv::j2k
