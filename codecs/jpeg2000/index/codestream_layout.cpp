#include "codestream_layout.h"

#include <string>

#include "byte_order.h"

namespace zv::j2k {
namespace {

constexpr uint32_t kBoxJp2c = 0x6A703263;  // "jp2c"
constexpr uint8_t kJp2Signature[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};

std::string hex(uint16_t code) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s = "0x";
    for (int shift = 12; shift >= 0; shift -= 4) s += digits[(code >> shift) & 0xF];
    return s;
}

bool isJp2(const uint8_t* data, size_t size) {
    if (size < sizeof kJp2Signature) return false;
    for (size_t i = 0; i < sizeof kJp2Signature; ++i) {
        if (data[i] != kJp2Signature[i]) return false;
    }
    return true;
}

// Finds the contiguous-codestream box; sets the layout's box fields and
// returns the range of its contents.
void locateCodestreamBox(const uint8_t* data, size_t size, CodestreamLayout& layout, size_t& contentStart,
                         size_t& contentEnd) {
    size_t pos = 0;
    while (pos < size) {
        need(size, pos, 8, "JP2 box header");
        uint64_t length = readU32(data + pos);
        const uint32_t type = readU32(data + pos + 4);
        size_t header = 8;
        BoxLengthKind kind = BoxLengthKind::Length32;
        if (length == 1) {
            need(size, pos, 16, "JP2 box header");
            length = readU64(data + pos + 8);
            header = 16;
            kind = BoxLengthKind::Length64;
        } else if (length == 0) {
            length = size - pos;
            kind = BoxLengthKind::ToEnd;
        }
        if (length < header || length > size - pos) {
            throw StreamError("JP2 box at byte " + std::to_string(pos) + " has a bad length");
        }
        if (type == kBoxJp2c) {
            layout.boxStart = pos;
            layout.boxLength = kind;
            contentStart = pos + header;
            contentEnd = pos + static_cast<size_t>(length);
            return;
        }
        pos += static_cast<size_t>(length);
    }
    throw StreamError("the JP2 file holds no codestream box");
}

// Reads one marker segment at `pos`, which must lie before `limit`.
MarkerSegment readSegment(const uint8_t* data, size_t limit, size_t pos) {
    need(limit, pos, 4, "marker segment");
    MarkerSegment seg;
    seg.code = readU16(data + pos);
    seg.position = pos;
    seg.length = readU16(data + pos + 2);
    if (seg.code < 0xFF01 || seg.length < 2) {
        throw StreamError("bad marker segment " + hex(seg.code) + " at byte " + std::to_string(pos));
    }
    need(limit, pos + 2, seg.length, "marker segment");
    return seg;
}

}  // namespace

void readPacketLengths(const uint8_t* body, size_t size, std::vector<uint32_t>& out) {
    uint64_t value = 0;
    int bytes = 0;
    for (size_t i = 0; i < size; ++i) {
        value = value << 7 | (body[i] & 0x7F);
        if (++bytes > 5 || value > UINT32_MAX) throw StreamError("packet length out of range in PLT");
        if (!(body[i] & 0x80)) {
            out.push_back(static_cast<uint32_t>(value));
            value = 0;
            bytes = 0;
        }
    }
    if (bytes != 0) throw StreamError("PLT segment ends inside a packet length");
}

MarkerSegment findSizSegment(const uint8_t* data, size_t size) {
    size_t start = 0, end = size;
    if (isJp2(data, size)) {
        CodestreamLayout box;
        locateCodestreamBox(data, size, box, start, end);
    }
    need(end, start, 2, "codestream");
    if (readU16(data + start) != marker::SOC) throw StreamError("the codestream does not start with SOC");
    const MarkerSegment siz = readSegment(data, end, start + 2);
    if (siz.code != marker::SIZ) throw StreamError("SOC is not followed by SIZ");
    return siz;
}

CodestreamLayout walkCodestream(const uint8_t* data, size_t size) {
    CodestreamLayout layout;
    size_t regionEnd = size;
    if (isJp2(data, size)) {
        layout.jp2 = true;
        locateCodestreamBox(data, size, layout, layout.start, regionEnd);
    }
    const size_t start = layout.start;
    need(regionEnd, start, 2, "codestream");
    if (readU16(data + start) != marker::SOC) throw StreamError("the codestream does not start with SOC");
    layout.mainMarkers.push_back({marker::SOC, start, 0});

    size_t pos = start + 2;
    for (;;) {
        need(regionEnd, pos, 2, "main header");
        if (readU16(data + pos) == marker::SOT) break;
        const MarkerSegment seg = readSegment(data, regionEnd, pos);
        if (seg.code == marker::PPM) throw StreamError("packed packet headers (PPM) are not supported");
        if (seg.code == marker::PLT || seg.code == marker::SOD || seg.code == marker::EOC) {
            throw StreamError("marker " + hex(seg.code) + " in the main header");
        }
        layout.mainMarkers.push_back(seg);
        pos = seg.endPosition();
    }
    layout.mainHeaderEnd = pos;
    if (regionEnd - start < 4 || readU16(data + regionEnd - 2) != marker::EOC) {
        throw StreamError("the codestream does not end with EOC");
    }
    const size_t eoc = regionEnd - 2;

    while (pos < eoc) {
        const MarkerSegment sot = readSegment(data, eoc, pos);
        if (sot.code != marker::SOT || sot.length != 10) {
            throw StreamError("expected a tile-part (SOT) at byte " + std::to_string(pos));
        }
        TilePartLayout part;
        part.start = pos;
        part.tile = readU16(data + pos + 4);
        part.psot = readU32(data + pos + 6);
        part.partIndex = data[pos + 10];
        part.partCount = data[pos + 11];
        if (part.psot == 0) {
            part.end = eoc;
        } else if (part.psot < 14 || part.psot > eoc - pos) {
            throw StreamError("tile-part at byte " + std::to_string(pos) + " has a bad length");
        } else {
            part.end = pos + part.psot;
        }
        size_t at = sot.endPosition();
        for (;;) {
            need(part.end, at, 2, "tile-part header");
            if (readU16(data + at) == marker::SOD) break;
            const MarkerSegment seg = readSegment(data, part.end, at);
            if (seg.code == marker::PPT) throw StreamError("packed packet headers (PPT) are not supported");
            if (seg.code == marker::SOT || seg.code == marker::EOC) {
                throw StreamError("marker " + hex(seg.code) + " in a tile-part header");
            }
            if (seg.code == marker::PLT) {
                if (seg.length < 3) throw StreamError("empty PLT segment");
                readPacketLengths(data + seg.bodyPosition() + 1, seg.length - 3, part.packetLengths);
                layout.hasPlt = true;
            }
            part.markers.push_back(seg);
            at = seg.endPosition();
        }
        part.sod = at;
        layout.tileParts.push_back(std::move(part));
        pos = layout.tileParts.back().end;
    }
    if (pos != eoc) throw StreamError("the last tile-part runs past EOC");
    layout.end = regionEnd;
    return layout;
}

}  // namespace zv::j2k
