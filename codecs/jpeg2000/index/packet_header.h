// Reads packet headers: the inclusion and zero-bit-plane tag trees, pass
// counts, Lblock increments and codeword-segment lengths, with the state that
// carries from one layer of a precinct to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "progression.h"
#include "tile_geometry.h"

namespace zv::j2k {

// The bits of a packet header: most significant bit first, and after a byte
// 0xFF only seven bits in the next one.
class HeaderBits {
public:
    HeaderBits(const uint8_t* data, size_t size) : p_(data), begin_(data), end_(data + size) {}
    uint32_t bit();
    uint32_t bits(uint32_t n);
    void align();
    size_t consumed() const { return static_cast<size_t>(p_ - begin_); }

private:
    void byteIn();
    const uint8_t* p_;
    const uint8_t* begin_;
    const uint8_t* end_;
    uint32_t buf_ = 0;
    uint32_t count_ = 0;
};

// A tag tree over a grid of leaves, decoded incrementally.
class TagTree {
public:
    TagTree(uint32_t wide, uint32_t high);
    // Whether the leaf's value is below `threshold`, reading what it needs.
    bool decode(HeaderBits& in, uint64_t leaf, int32_t threshold);

private:
    struct Node {
        int64_t parent = -1;
        int32_t value = 999;
        int32_t low = 0;
    };
    std::vector<Node> nodes_;
};

struct PacketHeader {
    size_t headerLength = 0;  // from the packet's first byte (SOP and EPH included)
    uint64_t bodyLength = 0;  // sum of the code-block contributions it announces
};

// Header state of every precinct of one tile.
class TileHeaderReader {
public:
    TileHeaderReader(const TileGeometry& tile, const TileCoding& coding);
    ~TileHeaderReader();

    // Reads the header of `id`, the packet of running number `sequence` in its
    // tile, from the packet's `size` bytes. Throws StreamError.
    PacketHeader read(const PacketId& id, uint32_t sequence, const uint8_t* data, size_t size);

private:
    struct Precinct;
    Precinct& precinct(const PacketId& id);

    const TileGeometry& tile_;
    const TileCoding& coding_;
    std::vector<std::vector<uint64_t>> base_;
    std::vector<std::unique_ptr<Precinct>> precincts_;
};

}  // namespace zv::j2k
