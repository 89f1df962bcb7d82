// Indexes an encoded stream that carries PLT marker segments: finds every
// tile, tile-part and packet, reads each packet header to find where it ends,
// and returns the stream without the PLT segments, as a plain encode gives it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codestream_info.h"

namespace zv::j2k {

struct IndexedStream {
    // The stream without PLT segments; empty when its markers could not be
    // followed, and then the caller must encode again without PLT.
    std::vector<uint8_t> bytes;
    bool indexed = false;  // `info` describes `bytes`
    std::string error;     // why there is no index
    CodestreamInfo info;   // positions in `bytes`
};

// `data` is a raw codestream or a JP2 file, encoded with PLT segments in every
// tile-part. A stream whose packets cannot be accounted for (as when the
// encoder repeats packets under overlapping progression changes) still gives
// its bytes, without an index. Nothing is thrown but std::bad_alloc.
IndexedStream indexEncodedStream(const uint8_t* data, size_t size);

}  // namespace zv::j2k
