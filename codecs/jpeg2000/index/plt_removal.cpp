#include "plt_removal.h"

#include <string>

#include "byte_order.h"

namespace zv::j2k {
namespace {

struct Range {
    size_t begin, end;
};

// The TLM entries in codestream order: where each Ptlm lies and its width.
struct TlmEntry {
    size_t position;
    int width;  // 2 or 4 bytes
};

std::vector<TlmEntry> tlmEntries(const uint8_t* data, const CodestreamLayout& layout) {
    std::vector<TlmEntry> entries;
    for (const MarkerSegment& seg : layout.mainMarkers) {
        if (seg.code != marker::TLM) continue;
        if (seg.length < 4) throw StreamError("TLM segment too short");
        const uint8_t stlm = data[seg.bodyPosition() + 1];
        const int indexWidth = (stlm >> 4) & 3;
        const int lengthWidth = (stlm >> 6) & 1 ? 4 : 2;
        if (indexWidth == 3) throw StreamError("TLM segment with a bad Stlm");
        const size_t entrySize = static_cast<size_t>(indexWidth + lengthWidth);
        const size_t bytes = seg.length - 4u;
        if (bytes % entrySize != 0) throw StreamError("TLM segment with a partial entry");
        for (size_t at = seg.bodyPosition() + 2; at < seg.endPosition(); at += entrySize) {
            entries.push_back({at + static_cast<size_t>(indexWidth), lengthWidth});
        }
    }
    return entries;
}

}  // namespace

std::vector<uint8_t> removePacketLengthMarkers(const uint8_t* data, size_t size, const CodestreamLayout& layout) {
    std::vector<Range> removed;
    std::vector<size_t> removedPerPart(layout.tileParts.size(), 0);
    for (size_t k = 0; k < layout.tileParts.size(); ++k) {
        for (const MarkerSegment& seg : layout.tileParts[k].markers) {
            if (seg.code != marker::PLT) continue;
            removed.push_back({seg.position, seg.endPosition()});
            removedPerPart[k] += seg.endPosition() - seg.position;
        }
    }
    size_t total = 0;
    for (const Range& r : removed) total += r.end - r.begin;

    std::vector<uint8_t> out;
    out.reserve(size - total);
    size_t from = 0;
    for (const Range& r : removed) {
        out.insert(out.end(), data + from, data + r.begin);
        from = r.end;
    }
    out.insert(out.end(), data + from, data + size);

    // Tile-part lengths: every SOT moves up by what was removed before it.
    size_t shift = 0;
    for (size_t k = 0; k < layout.tileParts.size(); ++k) {
        const TilePartLayout& part = layout.tileParts[k];
        if (part.psot != 0) {
            writeU32(out.data() + part.start - shift + 6, part.psot - static_cast<uint32_t>(removedPerPart[k]));
        }
        shift += removedPerPart[k];
    }

    // TLM lies in the main header, before anything removed.
    const std::vector<TlmEntry> entries = tlmEntries(data, layout);
    if (!entries.empty() && entries.size() != layout.tileParts.size()) {
        throw StreamError("TLM lists " + std::to_string(entries.size()) + " tile-parts, the codestream has " +
                          std::to_string(layout.tileParts.size()));
    }
    for (size_t k = 0; k < entries.size(); ++k) {
        const TlmEntry& e = entries[k];
        const TilePartLayout& part = layout.tileParts[k];
        const uint32_t old = e.width == 4 ? readU32(data + e.position) : readU16(data + e.position);
        const uint32_t length = static_cast<uint32_t>(part.end - part.start);
        if (old != length) throw StreamError("TLM entry " + std::to_string(k) + " disagrees with its tile-part");
        const uint32_t mended = old - static_cast<uint32_t>(removedPerPart[k]);
        if (e.width == 4) {
            writeU32(out.data() + e.position, mended);
        } else {
            writeU16(out.data() + e.position, mended);
        }
    }

    if (layout.boxLength == BoxLengthKind::Length32) {
        uint8_t* p = out.data() + layout.boxStart;
        writeU32(p, readU32(p) - static_cast<uint32_t>(total));
    } else if (layout.boxLength == BoxLengthKind::Length64) {
        uint8_t* p = out.data() + layout.boxStart + 8;
        writeU64(p, readU64(p) - total);
    }
    return out;
}

}  // namespace zv::j2k
