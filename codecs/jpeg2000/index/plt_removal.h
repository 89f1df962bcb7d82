// Removes the PLT marker segments from an encoded stream and mends the lengths
// that counted them: each tile-part's Psot, the TLM entries and the JP2
// codestream box length. The result is the stream as encoded without PLT.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codestream_layout.h"

namespace zv::j2k {

// `layout` is walkCodestream's result over the same bytes. Throws StreamError
// when a TLM segment does not agree with the tile-parts.
std::vector<uint8_t> removePacketLengthMarkers(const uint8_t* data, size_t size, const CodestreamLayout& layout);

}  // namespace zv::j2k
