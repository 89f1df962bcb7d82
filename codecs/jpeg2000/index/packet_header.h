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

// One code-block's part of a packet, as the packet header announces it.
struct BlockContribution {
    uint32_t component = 0, resolution = 0;
    uint32_t band = 0;     // in the resolution's band list: LL at the lowest, else 0 HL, 1 LH, 2 HH
    uint64_t samples = 0;  // of the code-block
    uint32_t passes = 0;   // coding passes in this packet
    uint64_t bytes = 0;    // their length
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

    // From now on, every code-block a header includes is appended to `out`
    // (null: none).
    void listBlocks(std::vector<BlockContribution>* out) { blocks_ = out; }

private:
    struct Precinct;
    Precinct& precinct(const PacketId& id);

    const TileGeometry& tile_;
    const TileCoding& coding_;
    std::vector<std::vector<uint64_t>> base_;
    std::vector<std::unique_ptr<Precinct>> precincts_;
    std::vector<BlockContribution>* blocks_ = nullptr;
};

}  // namespace zv::j2k
