// The packed binary index handed to Java: image and tile geometry, precinct
// sizes, header positions, tiles and one record per packet, as 32-bit
// little-endian integers after a leading byte 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codestream_info.h"

namespace zv::j2k {

// The largest block a Java byte array of block + 1 elements can take.
constexpr int64_t kMaxPackedIndexSize = INT32_MAX - 8 - 1;

// The block size S = 4 x (T x (8 x (D + 1) x L x C x P + 4) + 2 x D) + 57,
// computed without overflow; INT64_MAX when it exceeds 64 bits.
int64_t packedIndexSize(const CodestreamInfo& info);

struct PackedIndex {
    bool ok = false;
    std::string error;           // the message to print on failure, line end included
    std::vector<uint8_t> bytes;  // packedIndexSize(info) bytes
};

PackedIndex packCodestreamIndex(const CodestreamInfo& info);

// The four loop indices of a packet record, in the order its progression lists them.
void recordIndices(Progression order, const PacketInfo& p, int32_t out[4]);

}  // namespace zv::j2k
