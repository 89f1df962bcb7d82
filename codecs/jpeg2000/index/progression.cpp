#include "progression.h"

#include <algorithm>

#include "byte_order.h"

namespace zv::j2k {
namespace {

// Visits packets in one progression over a box of layers, resolutions and
// components, emitting each packet the first time it is seen.
class PacketWalk {
public:
    PacketWalk(const TileGeometry& tile, uint32_t layers, std::vector<PacketId>& out)
        : tile_(tile), layers_(layers), out_(out) {
        uint64_t offset = 0;
        for (const ComponentGeometry& c : tile.components) {
            std::vector<uint64_t> perRes;
            for (const ResolutionGeometry& r : c.resolutions) {
                perRes.push_back(offset);
                offset += r.precinctCount() * layers;
            }
            base_.push_back(std::move(perRes));
        }
        seen_.assign(offset, false);
    }

    void run(const ProgressionChange& box) {
        box_ = box;
        box_.layerEnd = std::min(box_.layerEnd, layers_);
        box_.componentEnd = std::min<uint32_t>(box_.componentEnd, static_cast<uint32_t>(tile_.components.size()));
        switch (box.order) {
            case Progression::LRCP:
                for (uint32_t l = 0; l < box_.layerEnd; ++l)
                    for (uint32_t r = box_.resolutionStart; r < box_.resolutionEnd; ++r)
                        for (uint32_t c = box_.componentStart; c < box_.componentEnd; ++c) allPrecincts(l, r, c);
                break;
            case Progression::RLCP:
                for (uint32_t r = box_.resolutionStart; r < box_.resolutionEnd; ++r)
                    for (uint32_t l = 0; l < box_.layerEnd; ++l)
                        for (uint32_t c = box_.componentStart; c < box_.componentEnd; ++c) allPrecincts(l, r, c);
                break;
            case Progression::RPCL: {
                const Step step = stepOver(0, static_cast<uint32_t>(tile_.components.size()));
                for (uint32_t r = box_.resolutionStart; r < box_.resolutionEnd; ++r)
                    forPositions(step, [&](int64_t x, int64_t y) {
                        for (uint32_t c = box_.componentStart; c < box_.componentEnd; ++c) atPosition(x, y, r, c);
                    });
                break;
            }
            case Progression::PCRL: {
                const Step step = stepOver(0, static_cast<uint32_t>(tile_.components.size()));
                forPositions(step, [&](int64_t x, int64_t y) {
                    for (uint32_t c = box_.componentStart; c < box_.componentEnd; ++c)
                        for (uint32_t r = box_.resolutionStart; r < box_.resolutionEnd; ++r) atPosition(x, y, r, c);
                });
                break;
            }
            case Progression::CPRL:
                for (uint32_t c = box_.componentStart; c < box_.componentEnd; ++c) {
                    const Step step = stepOver(c, c + 1);
                    forPositions(step, [&](int64_t x, int64_t y) {
                        for (uint32_t r = box_.resolutionStart; r < box_.resolutionEnd; ++r) atPosition(x, y, r, c);
                    });
                }
                break;
        }
    }

private:
    struct Step {
        int64_t x = 0, y = 0;
    };

    bool hasResolution(uint32_t r, uint32_t c) const { return r < tile_.components[c].resolutions.size(); }

    void emit(uint32_t l, uint32_t r, uint32_t c, uint64_t p) {
        const uint64_t index = base_[c][r] + p * layers_ + l;
        if (seen_[index]) return;
        seen_[index] = true;
        out_.push_back({l, r, c, p});
    }

    void allPrecincts(uint32_t l, uint32_t r, uint32_t c) {
        if (!hasResolution(r, c)) return;
        const uint64_t n = tile_.components[c].resolutions[r].precinctCount();
        for (uint64_t p = 0; p < n; ++p) emit(l, r, c, p);
    }

    // The smallest precinct spacing on the reference grid over the components [c0, c1).
    Step stepOver(uint32_t c0, uint32_t c1) const {
        Step s;
        for (uint32_t c = c0; c < c1; ++c) {
            const ComponentGeometry& comp = tile_.components[c];
            const uint32_t count = static_cast<uint32_t>(comp.resolutions.size());
            for (uint32_t r = 0; r < count; ++r) {
                const ResolutionGeometry& res = comp.resolutions[r];
                const uint32_t level = count - 1 - r;
                const int64_t dx = int64_t{comp.dx} << (res.precinctWidthExp + level);
                const int64_t dy = int64_t{comp.dy} << (res.precinctHeightExp + level);
                s.x = s.x == 0 ? dx : std::min(s.x, dx);
                s.y = s.y == 0 ? dy : std::min(s.y, dy);
            }
        }
        return s;
    }

    template <typename F>
    void forPositions(const Step& step, F&& body) {
        if (step.x == 0 || step.y == 0) return;
        const Rect& t = tile_.area;
        // A real precinct grid has about as many positions as the finest
        // grid has precincts; a grid far finer than its packets would take
        // forever to walk.
        uint64_t positions = 0;
        if (__builtin_mul_overflow(static_cast<uint64_t>(ceilDiv(t.x1 - t.x0, step.x) + 1),
                                   static_cast<uint64_t>(ceilDiv(t.y1 - t.y0, step.y) + 1), &positions) ||
            positions / 4 > seen_.size() + 65536) {
            throw StreamError("the precinct grid is far finer than the tile's packets");
        }
        for (int64_t y = t.y0; y < t.y1; y += step.y - (y % step.y))
            for (int64_t x = t.x0; x < t.x1; x += step.x - (x % step.x)) body(x, y);
    }

    // Emits the layers of the precinct of (r, c) that starts at (x, y), if any does.
    void atPosition(int64_t x, int64_t y, uint32_t r, uint32_t c) {
        if (!hasResolution(r, c)) return;
        const ComponentGeometry& comp = tile_.components[c];
        const ResolutionGeometry& res = comp.resolutions[r];
        const uint32_t level = static_cast<uint32_t>(comp.resolutions.size()) - 1 - r;
        const Rect& t = tile_.area;
        const int64_t sx = int64_t{comp.dx} << level, sy = int64_t{comp.dy} << level;
        const int64_t rx0 = ceilDiv(t.x0, sx), ry0 = ceilDiv(t.y0, sy);
        const int64_t rx1 = ceilDiv(t.x1, sx), ry1 = ceilDiv(t.y1, sy);
        const uint32_t rpx = res.precinctWidthExp + level, rpy = res.precinctHeightExp + level;
        const bool rowStart =
            y % (int64_t{comp.dy} << rpy) == 0 || (y == t.y0 && ((ry0 << level) % (int64_t{1} << rpy)) != 0);
        const bool colStart =
            x % (int64_t{comp.dx} << rpx) == 0 || (x == t.x0 && ((rx0 << level) % (int64_t{1} << rpx)) != 0);
        if (!rowStart || !colStart) return;
        if (res.precinctsWide == 0 || res.precinctsHigh == 0 || rx0 == rx1 || ry0 == ry1) return;
        const int64_t i = floorDivPow2(ceilDiv(x, sx), res.precinctWidthExp) - floorDivPow2(rx0, res.precinctWidthExp);
        const int64_t j =
            floorDivPow2(ceilDiv(y, sy), res.precinctHeightExp) - floorDivPow2(ry0, res.precinctHeightExp);
        if (i < 0 || j < 0 || i >= res.precinctsWide || j >= res.precinctsHigh) return;
        const uint64_t p = static_cast<uint64_t>(i) + static_cast<uint64_t>(j) * res.precinctsWide;
        for (uint32_t l = 0; l < box_.layerEnd; ++l) emit(l, r, c, p);
    }

    const TileGeometry& tile_;
    uint32_t layers_;
    std::vector<PacketId>& out_;
    std::vector<std::vector<uint64_t>> base_;
    std::vector<bool> seen_;
    ProgressionChange box_;
};

}  // namespace

uint64_t tilePacketCount(const TileGeometry& tile, uint32_t layers) {
    uint64_t n = 0;
    for (const ComponentGeometry& c : tile.components) {
        for (const ResolutionGeometry& r : c.resolutions) {
            uint64_t packets = 0;
            if (__builtin_mul_overflow(r.precinctCount(), uint64_t{layers}, &packets) ||
                __builtin_add_overflow(n, packets, &n)) {
                return UINT64_MAX;
            }
        }
    }
    return n;
}

std::vector<PacketId> packetOrder(const TileGeometry& tile, const TileCoding& coding) {
    std::vector<PacketId> out;
    if (coding.changes.empty()) out.reserve(tilePacketCount(tile, coding.layers));
    PacketWalk walk(tile, coding.layers, out);
    if (coding.changes.empty()) {
        uint32_t maxRes = 0;
        for (const ComponentGeometry& c : tile.components)
            maxRes = std::max(maxRes, static_cast<uint32_t>(c.resolutions.size()));
        ProgressionChange all;
        all.layerEnd = coding.layers;
        all.resolutionEnd = maxRes;
        all.componentEnd = static_cast<uint32_t>(tile.components.size());
        all.order = coding.order;
        walk.run(all);
    } else {
        for (const ProgressionChange& change : coding.changes) walk.run(change);
    }
    return out;
}

}  // namespace zv::j2k
