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

// One tile's tile-parts, each with its PLT packet lengths when the stream
// carries them (else null: the packets are found by reading their headers).
struct TileParts {
    std::vector<const TilePartLayout*> parts;           // in the stream without PLT
    std::vector<const std::vector<uint32_t>*> lengths;  // from the stream with PLT, or null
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

std::string tileText(uint32_t tileNumber) { return "tile " + std::to_string(tileNumber) + ": "; }

// The packets of one tile, in codestream order: every packet of the tile,
// or under progression changes the packets the changes visit (packets they
// leave out are not in the stream). Every packet takes at least one byte of
// the tile's `dataBytes`, which bounds the list before it is made.
std::vector<PacketId> tilePackets(uint32_t tileNumber, const TileGeometry& geom, const TileCoding& coding,
                                  uint64_t dataBytes) {
    const uint64_t all = tilePacketCount(geom, coding.layers);
    // Without changes the list holds every packet; with them the walk keeps
    // one bit per packet, and the list only those visited.
    const uint64_t bound = coding.changes.empty() ? dataBytes : 64 * dataBytes + 65536;
    if (all > bound) {
        throw StreamError(tileText(tileNumber) + std::to_string(all) + " packets do not fit its " +
                          std::to_string(dataBytes) + " bytes of packet data");
    }
    std::vector<PacketId> order = packetOrder(geom, coding);
    if (coding.changes.empty() && order.size() != all) {
        throw StreamError(tileText(tileNumber) + "the progression visits " + std::to_string(order.size()) + " of its " +
                          std::to_string(all) + " packets");
    }
    if (order.size() > dataBytes) {
        throw StreamError(tileText(tileNumber) + std::to_string(order.size()) + " packets do not fit its " +
                          std::to_string(dataBytes) + " bytes of packet data");
    }
    return order;
}

TileInfo indexTile(uint32_t tileNumber, const TileParts& tp, const uint8_t* bytes, const ImageGrid& grid,
                   const TileCoding& mainCoding, std::vector<BlockContribution>* blocks) {
    const TileCoding coding = readTileCoding(mainCoding, bytes, tp.parts, grid);
    const TileGeometry geom = tileGeometry(grid, coding, tileNumber);
    uint64_t dataBytes = 0;
    for (const TilePartLayout* part : tp.parts) dataBytes += part->end - part->dataStart();
    const std::vector<PacketId> order = tilePackets(tileNumber, geom, coding, dataBytes);

    const bool listed = tp.lengths.front() != nullptr;
    if (listed) {
        uint64_t count = 0;
        for (const std::vector<uint32_t>* l : tp.lengths) count += l->size();
        if (count != order.size()) {
            throw StreamError(tileText(tileNumber) + "PLT lists " + std::to_string(count) + " packets, the tile has " +
                              std::to_string(order.size()));
        }
    }

    TileInfo t;
    t.tileNumber = static_cast<int32_t>(tileNumber);
    t.start = static_cast<int64_t>(tp.parts.front()->start);
    t.endHeader = static_cast<int64_t>(tp.parts.front()->sod) + 1;
    t.end = static_cast<int64_t>(tp.parts.back()->end) - 1;
    describeTile(t, geom);

    TileHeaderReader reader(geom, coding);
    reader.listBlocks(blocks);
    uint32_t sequence = 0;
    // Reads the packet at `at` (of `length` bytes when PLT lists it, else of
    // the length its header announces) and returns its length.
    auto readPacket = [&](const TilePartLayout& part, size_t at, const uint32_t* length) -> uint64_t {
        const std::string packetText = tileText(tileNumber) + "packet " + std::to_string(sequence);
        if (sequence >= order.size()) throw StreamError(packetText + " is beyond the packets the tile has");
        const size_t room = length ? *length : part.end - at;
        if (room > part.end - at) throw StreamError(packetText + " runs past its tile-part");
        const PacketId& id = order[sequence];
        const PacketHeader h = reader.read(id, sequence, bytes + at, room);
        const uint64_t announced = h.headerLength + h.bodyLength;
        if (length && announced != *length) {
            throw StreamError(packetText + " announces " + std::to_string(announced) + " bytes, PLT lists " +
                              std::to_string(*length));
        }
        if (announced > part.end - at) throw StreamError(packetText + " runs past its tile-part");
        PacketInfo p;
        p.start = static_cast<int64_t>(at);
        p.endHeader = p.start + static_cast<int64_t>(h.headerLength) - 1;
        p.end = p.start + static_cast<int64_t>(announced) - 1;
        p.layer = static_cast<int32_t>(id.layer);
        p.resolution = static_cast<int32_t>(id.resolution);
        p.component = static_cast<int32_t>(id.component);
        p.precinct = static_cast<int32_t>(id.precinct);
        t.packets.push_back(p);
        ++sequence;
        return announced;
    };
    for (size_t k = 0; k < tp.parts.size(); ++k) {
        const TilePartLayout& part = *tp.parts[k];
        TilePartInfo info;
        info.start = static_cast<int64_t>(part.start);
        info.endHeader = static_cast<int64_t>(part.sod) + 1;
        info.end = static_cast<int64_t>(part.end) - 1;
        info.firstPacket = static_cast<int32_t>(sequence);
        size_t at = part.dataStart();
        if (listed) {
            for (const uint32_t length : *tp.lengths[k]) at += readPacket(part, at, &length);
        } else {
            while (at < part.end) at += readPacket(part, at, nullptr);
        }
        if (at != part.end) {
            throw StreamError(tileText(tileNumber) + "its packets do not fill tile-part " + std::to_string(k));
        }
        info.packetCount = static_cast<int32_t>(sequence) - info.firstPacket;
        t.parts.push_back(info);
    }
    if (sequence != order.size()) {
        throw StreamError(tileText(tileNumber) + "the stream holds " + std::to_string(sequence) + " of its " +
                          std::to_string(order.size()) + " packets");
    }
    return t;
}

// `withPlt` is null for a stream without PLT; `blocks`, when not null,
// receives every code-block contribution.
CodestreamInfo describe(const std::vector<uint8_t>& bytes, const CodestreamLayout& plain,
                        const CodestreamLayout* withPlt, std::vector<BlockContribution>* blocks = nullptr) {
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
        tp.lengths.push_back(withPlt ? &withPlt->tileParts[k].packetLengths : nullptr);
    }
    const uint32_t tileCount = grid.tilesWide * grid.tilesHigh;
    for (uint32_t t = 0; t < tileCount; ++t) {
        const auto it = tiles.find(t);
        if (it == tiles.end()) throw StreamError("tile " + std::to_string(t) + " is missing");
        info.tiles.push_back(indexTile(t, it->second, data, grid, mainCoding, blocks));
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
        for (const TilePartLayout& part : withPlt.tileParts) {
            bool listed = false;
            for (const MarkerSegment& m : part.markers) listed = listed || m.code == marker::PLT;
            if (withPlt.hasPlt && !listed) throw StreamError("a tile-part carries no packet lengths (PLT)");
        }
        const CodestreamLayout plain = walkCodestream(out.bytes.data(), out.bytes.size());
        if (plain.tileParts.size() != withPlt.tileParts.size()) throw StreamError("tile-parts lost removing PLT");
        out.info = describe(out.bytes, plain, withPlt.hasPlt ? &withPlt : nullptr);
        if (out.info.codestreamSize > INT32_MAX) throw StreamError("the stream is larger than 2 GiB");
        out.indexed = true;
    } catch (const StreamError& e) {
        out.error = e.what();
        out.info = CodestreamInfo{};
    }
    return out;
}

bool listCodeBlocks(const uint8_t* data, size_t size, std::vector<BlockContribution>& blocks, std::string& error) {
    blocks.clear();
    try {
        const std::vector<uint8_t> bytes(data, data + size);
        const CodestreamLayout layout = walkCodestream(bytes.data(), bytes.size());
        if (layout.hasPlt) throw StreamError("the stream carries PLT segments");
        describe(bytes, layout, nullptr, &blocks);
        return true;
    } catch (const StreamError& e) {
        error = e.what();
        blocks.clear();
        return false;
    }
}

}  // namespace zv::j2k
