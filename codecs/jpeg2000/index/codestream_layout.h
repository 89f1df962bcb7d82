// The marker-level layout of an encoded stream: where the codestream lies
// (raw, or inside the JP2 file's contiguous-codestream box), its main-header
// marker segments, and every tile-part with its header segments and the packet
// lengths its PLT segments list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zv::j2k {

namespace marker {
constexpr uint16_t SOC = 0xFF4F, SIZ = 0xFF51, COD = 0xFF52, COC = 0xFF53, TLM = 0xFF55, PLM = 0xFF57, PLT = 0xFF58,
                   QCD = 0xFF5C, QCC = 0xFF5D, RGN = 0xFF5E, POC = 0xFF5F, PPM = 0xFF60, PPT = 0xFF61, CRG = 0xFF63,
                   COM = 0xFF64, SOT = 0xFF90, SOP = 0xFF91, EPH = 0xFF92, SOD = 0xFF93, EOC = 0xFFD9;
}

struct MarkerSegment {
    uint16_t code = 0;
    size_t position = 0;  // the marker's first byte
    uint32_t length = 0;  // the segment length field (0 for SOC)
    size_t bodyPosition() const { return position + 4; }
    size_t endPosition() const { return position + 2 + length; }  // one past the segment
};

struct TilePartLayout {
    size_t start = 0;  // the SOT marker
    uint16_t tile = 0;
    uint32_t psot = 0;
    uint8_t partIndex = 0;
    uint8_t partCount = 0;
    std::vector<MarkerSegment> markers;   // between SOT and SOD, SOT excluded
    size_t sod = 0;                       // the SOD marker
    size_t end = 0;                       // one past the tile-part's last byte
    std::vector<uint32_t> packetLengths;  // from its PLT segments, in order
    size_t dataStart() const { return sod + 2; }
};

enum class BoxLengthKind { None, Length32, Length64, ToEnd };

struct CodestreamLayout {
    bool jp2 = false;
    size_t boxStart = 0;  // the jp2c box (JP2 only)
    BoxLengthKind boxLength = BoxLengthKind::None;
    size_t start = 0;                        // the SOC marker
    size_t end = 0;                          // one past the EOC marker
    std::vector<MarkerSegment> mainMarkers;  // SOC first
    size_t mainHeaderEnd = 0;                // one past the main header
    std::vector<TilePartLayout> tileParts;   // in codestream order
    bool hasPlt = false;
};

// Walks `size` bytes of a raw codestream or a JP2 file. Throws StreamError on
// anything it cannot follow.
CodestreamLayout walkCodestream(const uint8_t* data, size_t size);

// The SIZ segment that follows SOC in a raw codestream or in a JP2 file's
// codestream box, found without walking the rest of the stream. Throws
// StreamError when there is none.
MarkerSegment findSizSegment(const uint8_t* data, size_t size);

// Reads the packet lengths of one PLT segment body (Zplt excluded) into `out`.
void readPacketLengths(const uint8_t* body, size_t size, std::vector<uint32_t>& out);

}  // namespace zv::j2k
