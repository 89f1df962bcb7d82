#include "packet_header.h"

#include <algorithm>
#include <string>

#include "byte_order.h"
#include "codestream_layout.h"

namespace zv::j2k {

void HeaderBits::byteIn() {
    buf_ = (buf_ << 8) & 0xFFFF;
    count_ = buf_ == 0xFF00 ? 7 : 8;
    if (p_ >= end_) throw StreamError("packet header runs past its packet");
    buf_ |= *p_++;
}

uint32_t HeaderBits::bit() {
    if (count_ == 0) byteIn();
    --count_;
    return (buf_ >> count_) & 1;
}

uint32_t HeaderBits::bits(uint32_t n) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i) v = v << 1 | bit();
    return v;
}

void HeaderBits::align() {
    if ((buf_ & 0xFF) == 0xFF) byteIn();
    count_ = 0;
}

TagTree::TagTree(uint32_t wide, uint32_t high) {
    std::vector<uint64_t> levelStart;
    std::vector<uint32_t> levelWide;
    uint64_t total = 0;
    uint32_t w = wide, h = high;
    for (;;) {
        levelStart.push_back(total);
        levelWide.push_back(w);
        total += uint64_t{w} * h;
        if (uint64_t{w} * h <= 1) break;
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
    nodes_.resize(total);
    w = wide;
    h = high;
    for (size_t k = 0; k + 1 < levelStart.size(); ++k) {
        for (uint32_t j = 0; j < h; ++j) {
            for (uint32_t i = 0; i < w; ++i) {
                nodes_[levelStart[k] + uint64_t{j} * w + i].parent =
                    static_cast<int64_t>(levelStart[k + 1] + uint64_t{j / 2} * levelWide[k + 1] + i / 2);
            }
        }
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
}

bool TagTree::decode(HeaderBits& in, uint64_t leaf, int32_t threshold) {
    // From the root down to the leaf.
    int64_t path[64];
    int depth = 0;
    for (int64_t n = static_cast<int64_t>(leaf); n >= 0; n = nodes_[n].parent) path[depth++] = n;
    int32_t low = 0;
    for (int k = depth - 1; k >= 0; --k) {
        Node& node = nodes_[path[k]];
        if (low > node.low) {
            node.low = low;
        } else {
            low = node.low;
        }
        while (low < threshold && low < node.value) {
            if (in.bit()) {
                node.value = low;
            } else {
                ++low;
            }
        }
        node.low = low;
    }
    return nodes_[leaf].value < threshold;
}

namespace {

struct CodeBlock {
    bool included = false;
    uint32_t lengthBits = 3;  // Lblock
    uint32_t segmentPasses = 0;
    uint32_t segmentMaxPasses = 0;
};

uint32_t firstSegmentPasses(uint8_t style) {
    if (style & cblk_style::kTerminateAll) return 1;
    if (style & cblk_style::kBypass) return 10;
    return 109;
}

// With bypass, the raw segments of two passes and the arithmetic-coded
// segments of one alternate after the first ten passes.
uint32_t nextSegmentPasses(uint8_t style, uint32_t previous) {
    if (style & cblk_style::kTerminateAll) return 1;
    if (style & cblk_style::kBypass) return previous == 1 || previous == 10 ? 2 : 1;
    return 109;
}

uint32_t passCount(HeaderBits& in) {
    if (!in.bit()) return 1;
    if (!in.bit()) return 2;
    uint32_t n = in.bits(2);
    if (n != 3) return 3 + n;
    n = in.bits(5);
    if (n != 31) return 6 + n;
    return 37 + in.bits(7);
}

uint32_t floorLog2(uint32_t v) {
    uint32_t l = 0;
    while (v >>= 1) ++l;
    return l;
}

}  // namespace

struct TileHeaderReader::Precinct {
    struct Band {
        BlockGrid grid;
        TagTree inclusion;
        TagTree zeroPlanes;
        std::vector<CodeBlock> blocks;
        explicit Band(BlockGrid g)
            : grid(g), inclusion(g.wide, g.high), zeroPlanes(g.wide, g.high), blocks(g.count()) {}
    };
    std::vector<Band> bands;
};

TileHeaderReader::TileHeaderReader(const TileGeometry& tile, const TileCoding& coding) : tile_(tile), coding_(coding) {
    uint64_t offset = 0;
    for (const ComponentGeometry& c : tile.components) {
        std::vector<uint64_t> perRes;
        for (const ResolutionGeometry& r : c.resolutions) {
            perRes.push_back(offset);
            offset += r.precinctCount();
        }
        base_.push_back(std::move(perRes));
    }
    precincts_.resize(offset);
}

TileHeaderReader::~TileHeaderReader() = default;

TileHeaderReader::Precinct& TileHeaderReader::precinct(const PacketId& id) {
    std::unique_ptr<Precinct>& slot = precincts_[base_[id.component][id.resolution] + id.precinct];
    if (!slot) {
        const ResolutionGeometry& res = tile_.components[id.component].resolutions[id.resolution];
        slot = std::make_unique<Precinct>();
        for (size_t b = 0; b < res.bands.size(); ++b) {
            slot->bands.emplace_back(precinctBlocks(res, b, id.precinct));
        }
    }
    return *slot;
}

PacketHeader TileHeaderReader::read(const PacketId& id, uint32_t sequence, const uint8_t* data, size_t size) {
    PacketHeader h;
    size_t pos = 0;
    if (coding_.sop) {
        if (size < 6 || readU16(data) != marker::SOP || readU16(data + 2) != 4) {
            throw StreamError("packet " + std::to_string(sequence) + " does not start with SOP");
        }
        if (readU16(data + 4) != (sequence & 0xFFFF)) {
            throw StreamError("packet " + std::to_string(sequence) + " has SOP number " +
                              std::to_string(readU16(data + 4)));
        }
        pos = 6;
    }
    HeaderBits in(data + pos, size - pos);
    if (in.bit()) {
        const uint8_t style = coding_.components[id.component].codeBlockStyle;
        const ResolutionGeometry& res = tile_.components[id.component].resolutions[id.resolution];
        Precinct& prc = precinct(id);
        for (size_t b = 0; b < prc.bands.size(); ++b) {
            if (res.bands[b].empty()) continue;
            Precinct::Band& band = prc.bands[b];
            for (uint64_t k = 0; k < band.blocks.size(); ++k) {
                CodeBlock& blk = band.blocks[k];
                const bool firstTime = !blk.included;
                const bool included =
                    firstTime ? band.inclusion.decode(in, k, static_cast<int32_t>(id.layer + 1)) : in.bit() != 0;
                if (!included) continue;
                if (firstTime) {
                    int32_t planes = 0;
                    while (!band.zeroPlanes.decode(in, k, planes)) {
                        if (++planes > 74) throw StreamError("too many zero bit-planes in a packet header");
                    }
                    blk.included = true;
                    blk.segmentPasses = 0;
                    blk.segmentMaxPasses = firstSegmentPasses(style);
                } else if (blk.segmentPasses == blk.segmentMaxPasses) {
                    blk.segmentMaxPasses = nextSegmentPasses(style, blk.segmentMaxPasses);
                    blk.segmentPasses = 0;
                }
                uint32_t passes = passCount(in);
                const uint32_t blockPasses = passes;
                const uint64_t bodyBefore = h.bodyLength;
                while (in.bit()) {
                    if (++blk.lengthBits > 32) throw StreamError("Lblock out of range in a packet header");
                }
                for (;;) {
                    const uint32_t take = std::min(blk.segmentMaxPasses - blk.segmentPasses, passes);
                    const uint32_t width = blk.lengthBits + floorLog2(take);
                    if (width > 32) throw StreamError("segment length out of range in a packet header");
                    h.bodyLength += in.bits(width);
                    blk.segmentPasses += take;
                    passes -= take;
                    if (passes == 0) break;
                    blk.segmentMaxPasses = nextSegmentPasses(style, blk.segmentMaxPasses);
                    blk.segmentPasses = 0;
                }
                if (blocks_) {
                    const Rect r = precinctBlock(res, b, id.precinct, k);
                    blocks_->push_back({id.component, id.resolution, static_cast<uint32_t>(b),
                                        static_cast<uint64_t>((r.x1 - r.x0) * (r.y1 - r.y0)), blockPasses,
                                        h.bodyLength - bodyBefore});
                }
            }
        }
    }
    in.align();
    pos += in.consumed();
    if (coding_.eph) {
        if (size - pos < 2 || readU16(data + pos) != marker::EPH) {
            throw StreamError("packet " + std::to_string(sequence) + " has no EPH after its header");
        }
        pos += 2;
    }
    h.headerLength = pos;
    return h;
}

}  // namespace zv::j2k
