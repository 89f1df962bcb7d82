// Band coders: a band's values, row after row, cut into blocks of B values
// (the last one padded with zeros) for the block coder. The lowest band is
// first turned into residuals of a gradient-adaptive predictor.
#pragma once

#include <cstdint>
#include <vector>

#include "core/bit_io.h"
#include "core/block_coder.h"
#include "core/picture.h"

namespace zv::multires {

struct BandScratch {
    BlockScratch block;
    std::vector<int32_t> buffer;  // one block
};

// Blocks of B values of a band, row after row, the last padded with zeros.
int64_t blockCount(const Picture<float>& band, int B);
// Appends blocks [first, end) of a band; lowest: the band's predictor
// residuals are coded instead of its values. Blocks are independent, so
// ranges of them may be coded apart and their bits joined in order.
void encodeBandBlocks(const Picture<float>& band, bool lowest, int B, int64_t first, int64_t end, BitWriter& writer,
                      BandScratch& scratch);

void hiresEncode(const Picture<float>& band, int B, BitWriter& writer, BandScratch& scratch);
void hiresDecode(Picture<float>& band, int B, BitReader& reader, BandScratch& scratch);
void lowresEncode(const Picture<float>& band, int B, BitWriter& writer, BandScratch& scratch);
void lowresDecode(Picture<float>& band, int B, BitReader& reader, BandScratch& scratch);

// True when every residual of the lowest band converts to int and the decoder's
// residual + prediction gives the band's value back exactly. Values that are
// not finite code as 0 and are left out of the test.
bool lowresIsExact(const Picture<float>& band);

}  // namespace zv::multires
