#include "core/stream_format.h"

#include "core/codec_types.h"
#include "core/quantizer.h"
#include "core/thread_pool.h"

#include <algorithm>
#include <deque>
#include <memory>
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
           reader.readBits(header.levels, 3) && reader.readBits(header.flag, 1) && reader.readBits(header.width, 16) &&
           reader.readBits(header.height, 16);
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

void maEncode(const SubbandPyramid& pyramid, int levels, double step, int widthOrig, int heightOrig, BitWriter& writer,
              BandScratch& scratch, int threads) {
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
    // Below about 64K values a second thread costs more than it saves.
    const int64_t pieces = std::min<int64_t>({blocks, static_cast<int64_t>(threads) * 4, values / 65536});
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
        parallelFor(
            pieces, threads, 1,
            [&](int64_t begin, int64_t end) {
                BandScratch own;
                for (int64_t p = begin; p < end; ++p) encodeBlocks(bands, cut[p], cut[p + 1], writers[p], own);
            },
            /*piecesPerThread=*/4);
        for (const BitWriter& w : writers) writer.append(w);
    }
    writer.writeBits(0, 32);
}

namespace {

// A detail-band block read from the stream and waiting to be placed.
struct Pending {
    Picture<float>* band;
    int64_t index;  // of the block within its band
    ParsedBlock block;
};

// Places a block and writes its values into its band (they are consecutive
// in raster order; the padding is dropped).
void placeInBand(const Pending& p, const ParseArena& arena, std::vector<int32_t>& values,
                 std::vector<int32_t>& positions) {
    const int B = p.block.n;
    if (values.size() < static_cast<size_t>(B)) values.resize(B);
    placeBlock(p.block, arena, values.data(), positions);
    const int w = p.band->width();
    const int64_t total = static_cast<int64_t>(w) * p.band->height();
    const int64_t from = p.index * B, to = std::min(from + B, total);
    for (int64_t at = from; at < to;) {
        const int r = static_cast<int>(at / w), c0 = static_cast<int>(at % w);
        const int take = static_cast<int>(std::min<int64_t>(w - c0, to - at));
        float* row = p.band->row(r) + c0;
        const int32_t* v = values.data() + (at - from);
        for (int i = 0; i < take; ++i) row[i] = static_cast<float>(v[i]);
        at += take;
    }
}

// Blocks read while earlier ones are placed by the pool: the stream is read
// in groups of blocks, and each group, once read, is placed by one task.
// Groups are reused once placed, so memory stays at a few groups. The
// reading thread counts as one of the call's threads: at most threads - 1
// groups are handed to workers at once, and a group read while that many
// are being placed is placed by the reader itself.
class GroupedPlacement {
public:
    explicit GroupedPlacement(int threads) : threads_(threads) {
        maxInFlight_ = 2 * static_cast<size_t>(threads);
        current_ = take();
    }
    ~GroupedPlacement() {
        // Tasks end before the groups they read are freed.
        for (auto& g : inFlight_) g->task.reset();
    }

    void read(Picture<float>& band, int64_t index, int B, BitReader& reader) {
        current_->pending.push_back({&band, index, ParsedBlock()});
        parseBlock(B, reader, current_->arena, current_->pending.back().block);
        current_->values += B;
        if (current_->values >= kGroupValues) submit();
    }

    // Places what is left and waits for every group.
    void finish() {
        submit();
        while (!inFlight_.empty()) {
            inFlight_.front()->task->finish();
            inFlight_.pop_front();
        }
    }

private:
    static constexpr int64_t kGroupValues = int64_t{1} << 17;

    struct Group {
        ParseArena arena;
        std::vector<Pending> pending;
        int64_t values = 0;
        std::unique_ptr<AsyncTask> task;  // last: it ends before the rest is freed
    };

    void submit() {
        if (current_->pending.empty()) return;
        Group* g = current_.get();
        const int helping = static_cast<int>(std::count_if(inFlight_.begin(), inFlight_.end(), [](const auto& f) {
            return f->task && f->task->queued() && !f->task->done();
        }));
        g->task = std::make_unique<AsyncTask>(helping < threads_ - 1 ? threads_ : 1, [g] {
            std::vector<int32_t> values, positions;
            for (const Pending& p : g->pending) placeInBand(p, g->arena, values, positions);
        });
        // With no worker free the group is placed now, while its blocks are still in the cache.
        if (!g->task->queued()) g->task->finish();
        inFlight_.push_back(std::move(current_));
        current_ = take();
    }

    std::unique_ptr<Group> take() {
        while (!inFlight_.empty() && (inFlight_.front()->task->done() || inFlight_.size() >= maxInFlight_)) {
            std::unique_ptr<Group> g = std::move(inFlight_.front());
            inFlight_.pop_front();
            g->task->finish();
            g->task.reset();
            g->pending.clear();
            g->arena.used = 0;
            g->values = 0;
            spare_.push_back(std::move(g));
        }
        if (spare_.empty()) return std::make_unique<Group>();
        std::unique_ptr<Group> g = std::move(spare_.back());
        spare_.pop_back();
        return g;
    }

    int threads_;
    size_t maxInFlight_;
    std::unique_ptr<Group> current_;
    std::deque<std::unique_ptr<Group>> inFlight_;
    std::vector<std::unique_ptr<Group>> spare_;
};

}  // namespace

void maDecode(BitReader& reader, const StreamHeader& header, SubbandPyramid& pyramid, BandScratch& scratch,
              CallState& progress, int threads) {
    const int levels = static_cast<int>(header.levels);
    advanceState(progress);
    Picture<float>& lowest = pyramid[levels][0];
    lowresDecode(lowest, 8 * lowest.width(), reader, scratch);

    // The detail bands, block after block (the stream has no other order).
    const int64_t detailValues = static_cast<int64_t>(pyramid[1][1].width()) * pyramid[1][1].height() * 4;
    std::unique_ptr<GroupedPlacement> grouped;
    if (threads >= 2 && detailValues >= 4 * (int64_t{1} << 17)) grouped = std::make_unique<GroupedPlacement>(threads);
    std::vector<int32_t> values, positions;
    for (int l = levels; l >= 1; --l) {
        advanceState(progress);
        for (int e = 1; e <= 3; ++e) {
            Picture<float>& band = pyramid[l][e];
            const int B = 8 * band.width();
            if (B <= 0) continue;
            const int64_t blocks = blockCount(band, B);
            for (int64_t b = 0; b < blocks; ++b) {
                if (grouped) {
                    grouped->read(band, b, B, reader);
                } else {
                    Pending p{&band, b, ParsedBlock()};
                    scratch.block.arena.used = 0;
                    parseBlock(B, reader, scratch.block.arena, p.block);
                    placeInBand(p, scratch.block.arena, values, positions);
                }
            }
        }
    }
    if (grouped) grouped->finish();
}

}  // namespace zv::multires
