// Decodes arbitrary bytes as a stream. A header asking for a picture wider
// than 128 is skipped: it is valid, only slow for a fuzz run, and smaller
// pictures reach every path of the decoder.
#include <cstdint>
#include <cstdlib>

#include "core/codec_driver.h"
#include "core/stream_format.h"

using namespace zv::multires;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    {
        CallState peekState;
        BitReader peek(data, int64_t(size), 0, peekState);
        StreamHeader header;
        if (readHeader(peek, header) && headerIsValid(header) && paddedSide(header.width, header.height) > 128)
            return 0;
    }
    DecompressRequest d;
    d.bytes = data;
    d.bytesLength = int64_t(size);
    d.sizeCircular = int32_t(size);
    d.counter = 0;
    d.pixelsLength = 128 * 128;
    const DecompressOutcome out = decompressImage(d);
    if (out.result != kOk && out.result != kInputExhausted && out.result != kInvalidArgument) std::abort();
    if (!out.pixels.empty() && out.pixels.size() != size_t(out.height) * size_t(out.width)) std::abort();
    if (out.call.counter < 0 || out.call.counter > int32_t(size) || out.call.counter % 4 != 0) std::abort();
    return 0;
}
