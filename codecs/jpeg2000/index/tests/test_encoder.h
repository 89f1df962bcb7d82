// Encodes synthetic images with OpenJPEG into memory for the index tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zv::j2k::testing {

struct EncodeCase {
    uint32_t width = 64, height = 48;
    uint32_t components = 1;
    uint32_t subsampling = 1;                // dx = dy of every component
    uint32_t origin = 0;                     // image offset x0 = y0
    uint32_t tileWidth = 0, tileHeight = 0;  // 0: one tile
    uint32_t tileOrigin = 0;
    int progression = 0;  // 0 LRCP .. 4 CPRL
    int layers = 1;
    int resolutions = 4;
    bool customPrecincts = false;  // 16 x 16 at the top, halving down to 8 x 8 (resolution 0: 4 x 4)
    bool sop = false, eph = false;
    int codeBlockStyle = 0;
    int codeBlockSize = 16;
    bool lossy = false;  // 9/7 with rates 40, 20, 10 ... (last layer lossless when !lossy)
    std::string poc;     // e.g. "T1=0,0,1,3,1,RLCP"  (tile, res start, comp start, layer end, res end, comp end, order)
    char tilePartFlag = 0;  // 'R', 'L' or 'C'
    bool tlm = false;
    bool jp2 = false;
    uint32_t seed = 1;
};

// The encoded bytes; with `plt` the PLT marker segments are asked for. When
// OpenJPEG refuses, returns nothing and fails the calling test, or, given
// `refusal`, says why there instead.
std::vector<uint8_t> encodeCase(const EncodeCase& c, bool plt, std::string* refusal = nullptr);

std::string describe(const EncodeCase& c);

}  // namespace zv::j2k::testing
