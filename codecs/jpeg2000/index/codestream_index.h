// Indexes an encoded stream: finds every tile, tile-part and packet, and
// reads each packet header to find where the header and the packet end. A
// stream with PLT marker segments has its packet lengths checked against
// them and is returned without them, as a plain encode gives it; in a plain
// stream the packet headers alone lead from one packet to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codestream_info.h"
#include "packet_header.h"

namespace zv::j2k {

struct IndexedStream {
    // The stream without PLT segments; empty when its markers could not be
    // followed, and then the caller must encode again without PLT.
    std::vector<uint8_t> bytes;
    bool indexed = false;  // `info` describes `bytes`
    std::string error;     // why there is no index
    CodestreamInfo info;   // positions in `bytes`
};

// `data` is a raw codestream or a JP2 file, with PLT segments in every
// tile-part or in none. Under progression changes the index lists the
// packets the changes visit, in their order. A stream whose packets cannot be
// accounted for (as when the encoder repeats packets under overlapping
// progression changes) still gives its bytes, without an index. Nothing is
// thrown but std::bad_alloc.
IndexedStream indexEncodedStream(const uint8_t* data, size_t size);

// Every code-block contribution that the packet headers of a stream without
// PLT segments announce, in codestream order: how many coding passes of how
// many bytes each code-block of how many samples gives. False, with the
// reason in `error`, when the stream cannot be walked.
bool listCodeBlocks(const uint8_t* data, size_t size, std::vector<BlockContribution>& blocks, std::string& error);

}  // namespace zv::j2k
