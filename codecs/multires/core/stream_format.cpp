#include "core/stream_format.h"

#include "core/codec_types.h"
#include "core/quantizer.h"
#include "core/thread_pool.h"

#include <algorithm>
#include <vector>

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

namespace {

// The bands in stream order: the lowest approximation, then the details from
// the last level to the first.
struct CodedBand {
    const Picture<float>* band;
    bool lowest;
    int B;
    int64_t blocks;
};

std::vector<CodedBand> codedBands(const SubbandPyramid& pyramid, int levels) {
    std::vector<CodedBand> bands;
    auto add = [&](const Picture<float>& band, bool lowest) {
        const int B = 8 * band.width();
        bands.push_back({&band, lowest, B, B > 0 ? blockCount(band, B) : 0});
    };
    add(pyramid[levels][0], true);
    for (int l = levels; l >= 1; --l)
        for (int e = 1; e <= 3; ++e) add(pyramid[l][e], false);
    return bands;
}

// Blocks [first, end) in the stream's numbering of all blocks of all bands.
void encodeBlocks(const std::vector<CodedBand>& bands, int64_t first, int64_t end, BitWriter& writer,
                  BandScratch& scratch) {
    int64_t start = 0;
    for (const CodedBand& b : bands) {
        const int64_t from = std::max(first, start), to = std::min(end, start + b.blocks);
        if (from < to) encodeBandBlocks(*b.band, b.lowest, b.B, from - start, to - start, writer, scratch);
        start += b.blocks;
    }
}

}  // namespace

void maEncode(const SubbandPyramid& pyramid, int levels, double step, int widthOrig, int heightOrig,
              BitWriter& writer, BandScratch& scratch, int threads) {
    StreamHeader header;
    header.stepCode = stepCode(step);
    header.constant = kHeaderConstant;
    header.levels = static_cast<uint32_t>(levels);
    header.flag = 1;
    header.width = static_cast<uint32_t>(widthOrig);
    header.height = static_cast<uint32_t>(heightOrig);
    writeHeader(writer, header);

    const std::vector<CodedBand> bands = codedBands(pyramid, levels);
    // Pieces of consecutive blocks holding about the same number of values.
    std::vector<int64_t> ends;  // of each block, in values, running
    int64_t values = 0;
    for (const CodedBand& b : bands)
        for (int64_t i = 0; i < b.blocks; ++i) ends.push_back(values += b.B);
    const int64_t blocks = static_cast<int64_t>(ends.size());
    const int workers = threads <= 0 ? machineThreads() : std::min(threads, machineThreads());
    // Below about 64K values a second thread costs more than it saves.
    const int64_t pieces = std::min<int64_t>({blocks, static_cast<int64_t>(workers) * 4, values / 65536});
    if (pieces < 2) {
        encodeBlocks(bands, 0, blocks, writer, scratch);
    } else {
        std::vector<int64_t> cut(pieces + 1, blocks);
        cut[0] = 0;
        for (int64_t p = 1, b = 0; p < pieces; ++p) {
            while (b < blocks && ends[b] * pieces < values * p) ++b;
            cut[p] = b;
        }
        std::vector<std::vector<uint32_t>> words(pieces);
        std::vector<BitWriter> writers;
        writers.reserve(pieces);
        for (auto& w : words) writers.emplace_back(w);
        parallelFor(pieces, workers, 1, [&](int64_t begin, int64_t end) {
            BandScratch own;
            for (int64_t p = begin; p < end; ++p) encodeBlocks(bands, cut[p], cut[p + 1], writers[p], own);
        }, /*piecesPerThread=*/4);
        for (const BitWriter& w : writers) writer.append(w);
    }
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
