// Block entropy coder: a block of n integers coded category by category
// (category = bit length of the magnitude), from the largest down, each value
// placed by a Rice-coded run of smaller values and written as a sign bit and
// its bits below the leading one.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/bit_io.h"

namespace zv::multires {

constexpr int kCategories = 33;  // 0 (the value 0) to 32 (only -2^31)

// Values read from the stream for blocks not yet placed, block after block:
// each value with its index among the positions its block left free for it.
struct ParseArena {
    std::vector<int32_t> values, slots;
    int64_t used = 0;
};

// Working tables of the block coder, sized on first use and reused across
// blocks of one call.
struct BlockScratch {
    std::vector<uint8_t> category;       // encoder: category of each value
    std::vector<uint32_t> runs;          // encoder: runs of one category, terminator included
    std::vector<int32_t> sorted;         // encoder: values of one category
    ParseArena arena;                    // decoder: the block being read
    std::vector<int32_t> freePositions;  // decoder: positions still free while placing
};

// One block as read from the stream: per category, largest first, its values
// and their slots (indices among the free positions) in the arena from
// offset on. K 0 (and taken 0): every value is 0.
struct ParsedBlock {
    int n = 0;
    int K = 0;
    int32_t taken = 0;
    std::array<int32_t, kCategories> first{}, count{};
    int64_t offset = 0;
};

// Category of a magnitude: its number of significant bits (0 for 0).
inline int bitLength(uint32_t magnitude) { return magnitude ? 32 - __builtin_clz(magnitude) : 0; }

// Rice parameter k (0..7) with the shortest code for runs[0..count-1]; ties
// go to the smaller k.
// The runs are those of one block, so their sum is below 2^32.
int chooseRiceParameter(const uint32_t* runs, int count);

// value >> k zero bits, a 1 bit, then the k low bits of value.
inline void writeRiceCode(BitWriter& writer, uint32_t value, int k) {
    writer.writeZeros(value >> k);
    writer.writeBits(1u | ((value & ((1u << k) - 1u)) << 1), k + 1);
}

enum class ReadStatus { Ok, Exhausted, Corrupt };
// Reads one Rice code; a value above maxValue is Corrupt (the unary part is
// not read further than it needs to be to know that). Reader: BitReader or
// BitCursor.
template <typename Reader>
ReadStatus readRiceCode(Reader& reader, uint32_t& out, int k, uint32_t maxValue) {
    uint32_t q = 0;
    switch (reader.readZerosToOne(q, maxValue >> k)) {
        case BitCursor::Count::Ok:
            break;
        case BitCursor::Count::Exhausted:
            return ReadStatus::Exhausted;
        case BitCursor::Count::TooLong:
            return ReadStatus::Corrupt;
    }
    uint32_t low = 0;
    if (!reader.readBits(low, k)) return ReadStatus::Exhausted;
    const uint64_t value = (static_cast<uint64_t>(q) << k) + low;
    if (value > maxValue) return ReadStatus::Corrupt;
    out = static_cast<uint32_t>(value);
    return ReadStatus::Ok;
}

// Appends one block. No value may be -2^31 (it has no value field).
void encodeBlock(const int32_t* values, int n, BitWriter& writer, BlockScratch& scratch);

// Reads one block into values[0..n-1]. Input that runs out, or a block that
// encodeBlock cannot have written (a run longer than the block, a value of
// category 32), leaves all n values 0 and the reader exhausted.
void decodeBlock(int32_t* values, int n, BitReader& reader, BlockScratch& scratch);

// decodeBlock in two steps, so that blocks can be read one after the other
// and placed side by side: parseBlock reads a block's values and slots into
// the arena (a block that cannot be read whole is all zeros, as above);
// placeBlock writes its n values. scratch: placeBlock's working positions.
void parseBlock(int n, BitReader& reader, ParseArena& arena, ParsedBlock& block);
void placeBlock(const ParsedBlock& block, const ParseArena& arena, int32_t* values, std::vector<int32_t>& scratch);

}  // namespace zv::multires
