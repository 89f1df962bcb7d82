#include "coding_params.h"

#include <string>

#include "byte_order.h"

namespace zv::j2k {
namespace {

// Reads a segment body field by field, each read checked against its end.
class SegmentReader {
public:
    SegmentReader(const uint8_t* data, const MarkerSegment& seg)
        : p_(data + seg.bodyPosition()), left_(seg.length - 2u), code_(seg.code) {}
    uint32_t u8() { return take(1)[0]; }
    uint32_t u16() { return readU16(take(2)); }
    uint32_t u32() { return readU32(take(4)); }
    uint32_t component(size_t count) { return count < 257 ? u8() : u16(); }
    size_t left() const { return left_; }

private:
    const uint8_t* take(size_t n) {
        if (n > left_) throw StreamError("marker segment " + std::to_string(code_ & 0xFF) + " is too short");
        const uint8_t* at = p_;
        p_ += n;
        left_ -= n;
        return at;
    }
    const uint8_t* p_;
    size_t left_;
    uint16_t code_;
};

// The SPcod/SPcoc part shared by COD and COC.
ComponentCoding readComponentStyle(SegmentReader& r, bool customPrecincts) {
    ComponentCoding c;
    const uint32_t levels = r.u8();
    if (levels > 32) throw StreamError("more than 32 decomposition levels");
    c.resolutions = levels + 1;
    c.codeBlockWidthExp = r.u8() + 2;
    c.codeBlockHeightExp = r.u8() + 2;
    if (c.codeBlockWidthExp > 10 || c.codeBlockHeightExp > 10 || c.codeBlockWidthExp + c.codeBlockHeightExp > 12) {
        throw StreamError("code-block size out of range");
    }
    c.codeBlockStyle = static_cast<uint8_t>(r.u8());
    r.u8();  // wavelet transform
    c.precinctWidthExp.assign(c.resolutions, 15);
    c.precinctHeightExp.assign(c.resolutions, 15);
    if (customPrecincts) {
        for (uint32_t res = 0; res < c.resolutions; ++res) {
            const uint32_t pp = r.u8();
            c.precinctWidthExp[res] = static_cast<uint8_t>(pp & 0xF);
            c.precinctHeightExp[res] = static_cast<uint8_t>(pp >> 4);
            if (res > 0 && (c.precinctWidthExp[res] == 0 || c.precinctHeightExp[res] == 0)) {
                throw StreamError("precinct size 1 above the lowest resolution");
            }
        }
    }
    return c;
}

struct CodStyle {
    bool sop, eph;
    Progression order;
    uint32_t layers;
    ComponentCoding component;
};

Progression progressionOf(uint32_t code) {
    if (code > 4) throw StreamError("unknown progression order " + std::to_string(code));
    return static_cast<Progression>(code);
}

CodStyle readCod(const uint8_t* data, const MarkerSegment& seg) {
    SegmentReader r(data, seg);
    const uint32_t scod = r.u8();
    CodStyle s{};
    s.sop = scod & 2;
    s.eph = scod & 4;
    s.order = progressionOf(r.u8());
    s.layers = r.u16();
    if (s.layers == 0) throw StreamError("no quality layers");
    r.u8();  // multiple component transform
    s.component = readComponentStyle(r, scod & 1);
    return s;
}

// A COD sets every component's style, overriding any COC read before it.
void applyCod(const CodStyle& s, size_t count, TileCoding& t) {
    t.sop = s.sop;
    t.eph = s.eph;
    t.order = s.order;
    t.layers = s.layers;
    t.components.assign(count, s.component);
}

void readCoc(const uint8_t* data, const MarkerSegment& seg, size_t count, std::vector<ComponentCoding>& components) {
    SegmentReader r(data, seg);
    const uint32_t c = r.component(count);
    if (c >= count) throw StreamError("COC for a component that does not exist");
    const uint32_t scoc = r.u8();
    components[c] = readComponentStyle(r, scoc & 1);
}

void readPoc(const uint8_t* data, const MarkerSegment& seg, size_t count, std::vector<ProgressionChange>& changes) {
    SegmentReader r(data, seg);
    const size_t entry = count < 257 ? 7 : 9;
    if (r.left() == 0 || r.left() % entry != 0) throw StreamError("POC segment with a partial entry");
    while (r.left() > 0) {
        ProgressionChange p;
        p.resolutionStart = r.u8();
        p.componentStart = r.component(count);
        p.layerEnd = r.u16();
        p.resolutionEnd = r.u8();
        p.componentEnd = r.component(count);
        if (p.componentEnd == 0) p.componentEnd = count < 257 ? 256 : 16384;
        p.order = progressionOf(r.u8());
        changes.push_back(p);
    }
}

}  // namespace

ImageGrid readImageGrid(const uint8_t* data, const std::vector<MarkerSegment>& mainMarkers) {
    for (const MarkerSegment& seg : mainMarkers) {
        if (seg.code != marker::SIZ) continue;
        SegmentReader r(data, seg);
        ImageGrid g;
        r.u16();  // capabilities
        g.x1 = r.u32();
        g.y1 = r.u32();
        g.x0 = r.u32();
        g.y0 = r.u32();
        g.tileWidth = r.u32();
        g.tileHeight = r.u32();
        g.tileX0 = r.u32();
        g.tileY0 = r.u32();
        const uint32_t count = r.u16();
        if (g.x0 >= g.x1 || g.y0 >= g.y1 || g.tileWidth == 0 || g.tileHeight == 0 || g.tileX0 > g.x0 ||
            g.tileY0 > g.y0 || g.tileX0 + uint64_t{g.tileWidth} <= g.x0 || g.tileY0 + uint64_t{g.tileHeight} <= g.y0 ||
            count == 0 || count > 16384) {
            throw StreamError("SIZ segment with an impossible geometry");
        }
        g.tilesWide = static_cast<uint32_t>((uint64_t{g.x1} - g.tileX0 + g.tileWidth - 1) / g.tileWidth);
        g.tilesHigh = static_cast<uint32_t>((uint64_t{g.y1} - g.tileY0 + g.tileHeight - 1) / g.tileHeight);
        if (uint64_t{g.tilesWide} * g.tilesHigh > 65535) throw StreamError("more than 65535 tiles");
        for (uint32_t c = 0; c < count; ++c) {
            const uint32_t ssiz = r.u8();
            ComponentGrid cg;
            cg.precision = (ssiz & 0x7F) + 1;
            cg.isSigned = (ssiz & 0x80) != 0;
            cg.dx = r.u8();
            cg.dy = r.u8();
            if (cg.dx == 0 || cg.dy == 0) throw StreamError("component subsampling 0");
            g.components.push_back(cg);
        }
        return g;
    }
    throw StreamError("the main header has no SIZ segment");
}

TileCoding readMainCoding(const uint8_t* data, const std::vector<MarkerSegment>& mainMarkers, const ImageGrid& grid) {
    const size_t count = grid.components.size();
    TileCoding t;
    bool haveCod = false;
    for (const MarkerSegment& seg : mainMarkers) {
        if (seg.code != marker::COD) continue;
        applyCod(readCod(data, seg), count, t);
        haveCod = true;
    }
    if (!haveCod) throw StreamError("the main header has no COD segment");
    for (const MarkerSegment& seg : mainMarkers) {
        if (seg.code == marker::COC) readCoc(data, seg, count, t.components);
        if (seg.code == marker::POC) readPoc(data, seg, count, t.changes);
    }
    return t;
}

TileCoding readTileCoding(const TileCoding& main, const uint8_t* data, const std::vector<const TilePartLayout*>& parts,
                          const ImageGrid& grid) {
    const size_t count = grid.components.size();
    TileCoding t = main;
    std::vector<ProgressionChange> changes;
    for (size_t k = 0; k < parts.size(); ++k) {
        for (const MarkerSegment& seg : parts[k]->markers) {
            if (seg.code == marker::POC) readPoc(data, seg, count, changes);
            if (k != 0) continue;
            if (seg.code == marker::COD) applyCod(readCod(data, seg), count, t);
        }
    }
    if (!parts.empty()) {
        for (const MarkerSegment& seg : parts[0]->markers) {
            if (seg.code == marker::COC) readCoc(data, seg, count, t.components);
        }
    }
    if (!changes.empty()) t.changes = changes;
    return t;
}

}  // namespace zv::j2k
