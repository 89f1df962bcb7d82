// The order in which a tile's packets follow each other in the codestream:
// the tile's progression, or its progression changes one after the other, each
// packet taken at its first visit.
#pragma once

#include <cstdint>
#include <vector>

#include "tile_geometry.h"

namespace zv::j2k {

struct PacketId {
    uint32_t layer = 0, resolution = 0, component = 0;
    uint64_t precinct = 0;
};

// Number of packets the tile holds (every layer of every precinct).
uint64_t tilePacketCount(const TileGeometry& tile, uint32_t layers);

// The tile's packets in codestream order. The caller bounds the tile's packet
// count first (tilePacketCount), since the list holds one entry per packet
// visited and the walk one bit per packet.
std::vector<PacketId> packetOrder(const TileGeometry& tile, const TileCoding& coding);

}  // namespace zv::j2k
