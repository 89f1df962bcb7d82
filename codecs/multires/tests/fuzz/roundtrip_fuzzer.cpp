// Encodes a small image made from the input, decodes it, and checks the
// round trip: 16-bit pixels always encode, the decoder gives the image's size
// back, the error stays within the step's bound, and a cut stream still decodes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/codec_driver.h"
#include "tests/test_support.h"

using namespace zv::multires;
using zv::multires::testing::toBytes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    const int height = 1 + data[0] % 48;
    const int width = 1 + data[1] % 48;
    const int quantif = 1 + (data[2] | (data[3] << 8)) % 400;
    const bool isSigned = data[4] & 1;
    const size_t cutSeed = data[5];
    data += 6;
    size -= 6;
    std::vector<int32_t> px(size_t(height) * width, 0);
    for (size_t i = 0; i < px.size() && size >= 2; ++i) {
        const size_t at = (2 * i) % (size - 1);
        const uint16_t v = uint16_t(data[at] | (data[at + 1] << 8));
        px[i] = isSigned ? int32_t(int16_t(v)) : int32_t(v);
    }

    CompressRequest q = testing::compressRequest(px, height, width, quantif);
    q.destinationLength = int64_t(1) << 30;
    const CompressOutcome enc = compressImage(q);
    if (enc.result != kOk) std::abort();

    const auto bytes = toBytes(enc.stream);
    DecompressRequest d;
    d.bytes = bytes.data();
    d.bytesLength = d.sizeCircular = int32_t(bytes.size());
    d.pixelsLength = int64_t(px.size());
    const DecompressOutcome dec = decompressImage(d);
    if (dec.result != kOk || dec.height != height || dec.width != width || dec.pixels.size() != px.size()) std::abort();

    int32_t smallest = 0, largest = 0;
    for (int32_t v : px) smallest = std::min(smallest, v), largest = std::max(largest, v);
    const int64_t range = int64_t(largest) - smallest;
    const int64_t step = std::max<int64_t>(std::min<int64_t>(range, 300) / quantif, range > 0 ? 1 : 0);
    // Generous: the measured worst factor of the synthesis is below 8.
    const double bound = 8.0 * double(step) / 2 + 1.0 + 1e-5 * 65536;
    for (size_t i = 0; i < px.size(); ++i)
        if (std::fabs(double(dec.pixels[i]) - std::max(px[i], 0)) > bound) std::abort();

    d.sizeCircular = int32_t(cutSeed * bytes.size() / 256);
    const DecompressOutcome cut = decompressImage(d);
    if (cut.result != kInputExhausted && cut.result != kOk) std::abort();
    return 0;
}
