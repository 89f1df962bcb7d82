// The multi-resolution stream: an 83-bit header, the lowest band through the
// predictor, the detail bands from the coarsest level to the finest, and 32
// closing zero bits.
#pragma once

#include <cstdint>

#include "core/band_coder.h"
#include "core/bit_io.h"
#include "core/filter_bank.h"

namespace zv::multires {

struct StreamHeader {
    uint32_t stepCode = 0;  // 31 bits: trunc(step * 10000)
    uint32_t constant = 0;  // 16 bits: 1024, ignored when read
    uint32_t levels = 0;    // 3 bits
    uint32_t flag = 0;      // 1 bit: 1, ignored when read
    uint32_t width = 0;     // 16 bits: widthOrig
    uint32_t height = 0;    // 16 bits: heightOrig
};
constexpr int kHeaderBits = 83;
constexpr uint32_t kHeaderConstant = 1024;

void writeHeader(BitWriter& writer, const StreamHeader& header);
// False when the input ran out before the whole header was read.
bool readHeader(BitReader& reader, StreamHeader& header);
// Whether the codec can have written the header: 1 to 3 levels, sides 1 to 32760.
bool headerIsValid(const StreamHeader& header);

// Header, bands and the closing zero bits; the caller flushes the writer.
// threads: as parallelFor takes it; blocks are coded side by side and their
// bits joined in stream order, so the stream does not depend on it.
void maEncode(const SubbandPyramid& pyramid, int levels, double step, int widthOrig, int heightOrig, BitWriter& writer,
              BandScratch& scratch, int threads);

// Reads the bands of a stream whose header was just read into a pyramid
// allocated for it, with a progress point before the lowest band and before
// each level's details. Bands past the end of the input decode as zeros.
void maDecode(BitReader& reader, const StreamHeader& header, SubbandPyramid& pyramid, BandScratch& scratch,
              CallState& progress, int threads);

}  // namespace zv::multires
