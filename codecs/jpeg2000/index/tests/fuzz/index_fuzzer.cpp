// Feeds arbitrary bytes to the codestream index, then packs and prints
// whatever index results.
#include <cstddef>
#include <cstdint>

#include "codestream_index.h"
#include "packed_index.h"
#include "text_index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const zv::j2k::IndexedStream r = zv::j2k::indexEncodedStream(data, size);
    if (r.indexed) {
        const zv::j2k::PackedIndex packed = zv::j2k::packCodestreamIndex(r.info);
        if (packed.ok && packed.bytes.empty()) __builtin_trap();
        (void)zv::j2k::formatTextIndex(r.info);
    }
    return 0;
}
