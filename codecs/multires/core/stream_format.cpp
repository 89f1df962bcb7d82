#include "core/stream_format.h"

#include "core/codec_types.h"
#include "core/quantizer.h"

namespace zv::multires {

void writeHeader(BitWriter& writer, const StreamHeader& header) {
    writer.writeBits(header.stepCode, 31);
    writer.writeBits(header.constant, 16);
    writer.writeBits(header.levels, 3);
    writer.writeBits(header.flag, 1);
    writer.writeBits(header.width, 16);
    writer.writeBits(header.height, 16);
}

bool readHeader(BitReader& reader, StreamHeader& header) {
    return reader.readBits(header.stepCode, 31) && reader.readBits(header.constant, 16) &&
           reader.readBits(header.levels, 3) && reader.readBits(header.flag, 1) &&
           reader.readBits(header.width, 16) && reader.readBits(header.height, 16);
}

bool headerIsValid(const StreamHeader& header) {
    auto sideOk = [](uint32_t side) { return side >= 1 && side <= static_cast<uint32_t>(kMaxSide); };
    return header.levels >= 1 && header.levels <= static_cast<uint32_t>(kLevels) && sideOk(header.width) &&
           sideOk(header.height);
}

void maEncode(const SubbandPyramid& pyramid, int levels, double step, int widthOrig, int heightOrig,
              BitWriter& writer, BandScratch& scratch) {
    StreamHeader header;
    header.stepCode = stepCode(step);
    header.constant = kHeaderConstant;
    header.levels = static_cast<uint32_t>(levels);
    header.flag = 1;
    header.width = static_cast<uint32_t>(widthOrig);
    header.height = static_cast<uint32_t>(heightOrig);
    writeHeader(writer, header);

    const Picture<float>& lowest = pyramid[levels][0];
    lowresEncode(lowest, 8 * lowest.width(), writer, scratch);
    for (int l = levels; l >= 1; --l)
        for (int e = 1; e <= 3; ++e) hiresEncode(pyramid[l][e], 8 * pyramid[l][e].width(), writer, scratch);
    writer.writeBits(0, 32);
}

void maDecode(BitReader& reader, const StreamHeader& header, SubbandPyramid& pyramid, BandScratch& scratch,
              CallState& progress) {
    const int levels = static_cast<int>(header.levels);
    advanceState(progress);
    Picture<float>& lowest = pyramid[levels][0];
    lowresDecode(lowest, 8 * lowest.width(), reader, scratch);
    for (int l = levels; l >= 1; --l) {
        advanceState(progress);
        for (int e = 1; e <= 3; ++e) hiresDecode(pyramid[l][e], 8 * pyramid[l][e].width(), reader, scratch);
    }
}

}  // namespace zv::multires
