#include "codestream_index.h"

#include <algorithm>
#include <map>

#include "byte_order.h"
#include "codestream_layout.h"
#include "coding_params.h"
#include "packet_header.h"
#include "plt_removal.h"
#include "progression.h"
#include "tile_geometry.h"

namespace zv::j2k {
namespace {

// One tile's tile-parts, each with its PLT packet lengths.
struct TileParts {
    std::vector<const TilePartLayout*> parts;           // in the stream without PLT
    std::vector<const std::vector<uint32_t>*> lengths;  // from the stream with PLT
};

void describeTile(TileInfo& t, const TileGeometry& geom) {
    const ComponentGeometry& c0 = geom.components[0];
    for (const ResolutionGeometry& r : c0.resolutions) {
        t.precinctsWide.push_back(static_cast<int32_t>(r.precinctsWide));
        t.precinctsHigh.push_back(static_cast<int32_t>(r.precinctsHigh));
        t.precinctWidthExp.push_back(static_cast<int32_t>(r.precinctWidthExp));
        t.precinctHeightExp.push_back(static_cast<int32_t>(r.precinctHeightExp));
    }
    for (const ComponentGeometry& c : geom.components) {
        t.pixelCount += (c.area.x1 - c.area.x0) * (c.area.y1 - c.area.y0);
        for (const ResolutionGeometry& r : c.resolutions) {
            t.largestPrecinctCount = std::max<int64_t>(t.largestPrecinctCount, static_cast<int64_t>(r.precinctCount()));
        }
    }
}

TileInfo indexTile(uint32_t tileNumber, const TileParts& tp, const uint8_t* bytes, const ImageGrid& grid,
                   const TileCoding& mainCoding) {
    const TileCoding coding = readTileCoding(mainCoding, bytes, tp.parts, grid);
    const TileGeometry geom = tileGeometry(grid, coding, tileNumber);

    uint64_t listed = 0;
    for (const std::vector<uint32_t>* l : tp.lengths) listed += l->size();
    const uint64_t expected = tilePacketCount(geom, coding.layers);
    if (listed != expected) {
        throw StreamError("tile " + std::to_string(tileNumber) + ": PLT lists " + std::to_string(listed) +
                          " packets, the tile has " + std::to_string(expected));
    }
    const std::vector<PacketId> order = packetOrder(geom, coding);
    if (order.size() != expected) {
        throw StreamError("tile " + std::to_string(tileNumber) + ": the progression visits " +
                          std::to_string(order.size()) + " of its " + std::to_string(expected) + " packets");
    }

    TileInfo t;
    t.tileNumber = static_cast<int32_t>(tileNumber);
    t.start = static_cast<int64_t>(tp.parts.front()->start);
    t.endHeader = static_cast<int64_t>(tp.parts.front()->sod) + 1;
    t.end = static_cast<int64_t>(tp.parts.back()->end) - 1;
    describeTile(t, geom);

    TileHeaderReader reader(geom, coding);
    uint32_t sequence = 0;
    for (size_t k = 0; k < tp.parts.size(); ++k) {
        const TilePartLayout& part = *tp.parts[k];
        TilePartInfo info;
        info.start = static_cast<int64_t>(part.start);
        info.endHeader = static_cast<int64_t>(part.sod) + 1;
        info.end = static_cast<int64_t>(part.end) - 1;
        info.firstPacket = static_cast<int32_t>(sequence);
        size_t at = part.dataStart();
        for (uint32_t length : *tp.lengths[k]) {
            if (length > part.end - at) {
                throw StreamError("tile " + std::to_string(tileNumber) + ": packet " + std::to_string(sequence) +
                                  " runs past its tile-part");
            }
            const PacketId& id = order[sequence];
            const PacketHeader h = reader.read(id, sequence, bytes + at, length);
            if (h.headerLength + h.bodyLength != length) {
                throw StreamError("tile " + std::to_string(tileNumber) + ": packet " + std::to_string(sequence) +
                                  " announces " + std::to_string(h.headerLength + h.bodyLength) + " bytes, PLT lists " +
                                  std::to_string(length));
            }
            PacketInfo p;
            p.start = static_cast<int64_t>(at);
            p.endHeader = p.start + static_cast<int64_t>(h.headerLength) - 1;
            p.end = p.start + length - 1;
            p.layer = static_cast<int32_t>(id.layer);
            p.resolution = static_cast<int32_t>(id.resolution);
            p.component = static_cast<int32_t>(id.component);
            p.precinct = static_cast<int32_t>(id.precinct);
            t.packets.push_back(p);
            at += length;
            ++sequence;
        }
        if (at != part.end) {
            throw StreamError("tile " + std::to_string(tileNumber) + ": its packets do not fill tile-part " +
                              std::to_string(k));
        }
        info.packetCount = static_cast<int32_t>(sequence) - info.firstPacket;
        t.parts.push_back(info);
    }
    return t;
}

CodestreamInfo describe(const std::vector<uint8_t>& bytes, const CodestreamLayout& plain,
                        const CodestreamLayout& withPlt) {
    const uint8_t* data = bytes.data();
    const ImageGrid grid = readImageGrid(data, plain.mainMarkers);
    const TileCoding mainCoding = readMainCoding(data, plain.mainMarkers, grid);

    CodestreamInfo info;
    info.imageWidth = static_cast<int32_t>(grid.x1 - grid.x0);
    info.imageHeight = static_cast<int32_t>(grid.y1 - grid.y0);
    info.progression = mainCoding.order;
    info.tileWidth = static_cast<int32_t>(grid.tileWidth);
    info.tileHeight = static_cast<int32_t>(grid.tileHeight);
    info.tileOriginX = static_cast<int32_t>(grid.tileX0);
    info.tileOriginY = static_cast<int32_t>(grid.tileY0);
    info.tilesWide = static_cast<int32_t>(grid.tilesWide);
    info.tilesHigh = static_cast<int32_t>(grid.tilesHigh);
    info.components = static_cast<int32_t>(grid.components.size());
    info.layers = static_cast<int32_t>(mainCoding.layers);
    for (const ComponentCoding& c : mainCoding.components) {
        info.decompositionLevels.push_back(static_cast<int32_t>(c.resolutions) - 1);
    }
    info.mainHeaderStart = static_cast<int64_t>(plain.start);
    info.mainHeaderEnd = static_cast<int64_t>(plain.mainHeaderEnd) - 1;
    info.codestreamSize = static_cast<int64_t>(bytes.size());
    for (const MarkerSegment& m : plain.mainMarkers) {
        info.markers.push_back({m.code, static_cast<int64_t>(m.position), static_cast<int32_t>(m.length)});
    }

    std::map<uint32_t, TileParts> tiles;
    for (size_t k = 0; k < plain.tileParts.size(); ++k) {
        const TilePartLayout& part = plain.tileParts[k];
        if (part.tile >= uint64_t{grid.tilesWide} * grid.tilesHigh) {
            throw StreamError("tile-part of tile " + std::to_string(part.tile) + ", which does not exist");
        }
        TileParts& tp = tiles[part.tile];
        // The 8-bit tile-part index wraps when an encoder writes more than 255 parts.
        if (part.partIndex != tp.parts.size() % 256) {
            throw StreamError("tile " + std::to_string(part.tile) + ": tile-part " + std::to_string(part.partIndex) +
                              " out of order");
        }
        tp.parts.push_back(&part);
        tp.lengths.push_back(&withPlt.tileParts[k].packetLengths);
    }
    const uint32_t tileCount = grid.tilesWide * grid.tilesHigh;
    for (uint32_t t = 0; t < tileCount; ++t) {
        const auto it = tiles.find(t);
        if (it == tiles.end()) throw StreamError("tile " + std::to_string(t) + " is missing");
        info.tiles.push_back(indexTile(t, it->second, data, grid, mainCoding));
    }
    return info;
}

}  // namespace

IndexedStream indexEncodedStream(const uint8_t* data, size_t size) {
    IndexedStream out;
    CodestreamLayout withPlt;
    try {
        withPlt = walkCodestream(data, size);
        out.bytes = removePacketLengthMarkers(data, size, withPlt);
    } catch (const StreamError& e) {
        out.bytes.clear();
        out.error = e.what();
        return out;
    }
    try {
        if (!withPlt.hasPlt) throw StreamError("the stream carries no packet lengths (PLT)");
        for (const TilePartLayout& part : withPlt.tileParts) {
            bool listed = false;
            for (const MarkerSegment& m : part.markers) listed = listed || m.code == marker::PLT;
            if (!listed) throw StreamError("a tile-part carries no packet lengths (PLT)");
        }
        const CodestreamLayout plain = walkCodestream(out.bytes.data(), out.bytes.size());
        if (plain.tileParts.size() != withPlt.tileParts.size()) throw StreamError("tile-parts lost removing PLT");
        out.info = describe(out.bytes, plain, withPlt);
        if (out.info.codestreamSize > INT32_MAX) throw StreamError("the stream is larger than 2 GiB");
        out.indexed = true;
    } catch (const StreamError& e) {
        out.error = e.what();
        out.info = CodestreamInfo{};
    }
    return out;
}

}  // namespace zv::j2k
