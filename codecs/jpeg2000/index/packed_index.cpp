#include "packed_index.h"

#include "format_text.h"

#include <algorithm>
#include <cstdio>

namespace zv::j2k {
namespace {

bool mul(int64_t a, int64_t b, int64_t& r) { return !__builtin_mul_overflow(a, b, &r); }
bool add(int64_t a, int64_t b, int64_t& r) { return !__builtin_add_overflow(a, b, &r); }

class IntWriter {
public:
    explicit IntWriter(std::vector<uint8_t>& out) : out_(out) {}
    void put(int64_t value) {
        const uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(value));
        for (int k = 0; k < 4; ++k) out_[pos_++] = static_cast<uint8_t>(v >> (8 * k));
    }
    void start() { out_[pos_++] = 1; }

private:
    std::vector<uint8_t>& out_;
    size_t pos_ = 0;
};

}  // namespace

void recordIndices(Progression order, const PacketInfo& p, int32_t out[4]) {
    const int32_t l = p.layer, r = p.resolution, c = p.component, k = p.precinct;
    switch (order) {
        case Progression::LRCP:
            out[0] = l, out[1] = r, out[2] = c, out[3] = k;
            break;
        case Progression::RLCP:
            out[0] = r, out[1] = l, out[2] = c, out[3] = k;
            break;
        case Progression::RPCL:
            out[0] = r, out[1] = k, out[2] = c, out[3] = l;
            break;
        case Progression::PCRL:
            out[0] = k, out[1] = c, out[2] = r, out[3] = l;
            break;
        default:
            out[0] = c, out[1] = k, out[2] = r, out[3] = l;
            break;
    }
}

int64_t packedIndexSize(const CodestreamInfo& info) {
    const int64_t tiles = static_cast<int64_t>(info.tiles.size());
    const int64_t d = info.decompositionLevels.empty() ? 0 : info.decompositionLevels[0];
    int64_t p = 0;
    for (const TileInfo& t : info.tiles) p = std::max(p, t.largestPrecinctCount);
    int64_t s = 8;
    if (mul(s, d + 1, s) && mul(s, info.layers, s) && mul(s, info.components, s) && mul(s, p, s) && add(s, 4, s) &&
        mul(s, tiles, s) && add(s, 2 * d, s) && mul(s, 4, s) && add(s, 57, s)) {
        return s;
    }
    return INT64_MAX;
}

PackedIndex packCodestreamIndex(const CodestreamInfo& info) {
    PackedIndex out;
    const int64_t size = packedIndexSize(info);
    if (size > kMaxPackedIndexSize) {
        out.error = formatText("failed to allocate index buffer for writing %lld int\n", static_cast<long long>(size));
        return out;
    }
    const int64_t d = info.decompositionLevels.empty() ? 0 : info.decompositionLevels[0];
    int64_t records = 0;
    for (const TileInfo& t : info.tiles) records += static_cast<int64_t>(t.packets.size());
    const int64_t ints = 14 + 2 * d + 4 * static_cast<int64_t>(info.tiles.size()) + 8 * records;
    if (1 + 4 * ints > size) {
        out.error = formatText("index creation: buffer_pos (%lld) > buffer_size (%lld)!\n",
                               static_cast<long long>(ints), static_cast<long long>(size));
        return out;
    }
    out.bytes.assign(static_cast<size_t>(size), 0);
    IntWriter w(out.bytes);
    w.start();
    w.put(info.imageWidth);
    w.put(info.imageHeight);
    w.put(static_cast<int32_t>(info.progression));
    w.put(info.tileWidth);
    w.put(info.tileHeight);
    w.put(info.tilesWide);
    w.put(info.tilesHigh);
    w.put(info.components);
    w.put(info.layers);
    w.put(d);
    // The precinct width of tile 0, highest resolution first, written twice.
    for (int64_t r = d; r >= 0; --r) {
        const std::vector<int32_t>& exps = info.tiles.empty() ? std::vector<int32_t>{} : info.tiles[0].precinctWidthExp;
        const int64_t width = r < static_cast<int64_t>(exps.size()) ? int64_t{1} << exps[r] : 0;
        w.put(width);
        w.put(width);
    }
    w.put(info.mainHeaderEnd);
    w.put(info.codestreamSize);
    for (const TileInfo& t : info.tiles) {
        w.put(t.tileNumber);
        w.put(t.start);
        w.put(t.endHeader);
        w.put(t.end);
    }
    for (const TileInfo& t : info.tiles) {
        for (size_t n = 0; n < t.packets.size(); ++n) {
            const PacketInfo& p = t.packets[n];
            int32_t idx[4];
            recordIndices(info.progression, p, idx);
            w.put(static_cast<int64_t>(n));
            w.put(t.tileNumber);
            for (int32_t v : idx) w.put(v);
            w.put(p.start);
            w.put(p.end);
        }
    }
    out.ok = true;
    return out;
}

}  // namespace zv::j2k
