// The JPEG libraries called directly from C++, as the benchmark's floor and
// reference: gdcmjpeg in its 8- and 12-bit builds (the library the bridges
// use) and libjpeg-turbo (8-bit). Grey images, baseline tables at a quality.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

namespace zv::bench {

// A compressed stream in a buffer that grows by doubling (never zero-filled).
struct Stream {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t size = 0;
    std::size_t capacity = 0;

    void reserve(std::size_t n) {
        if (n <= capacity) return;
        std::unique_ptr<unsigned char[]> grown(new unsigned char[n]);
        if (size) std::memcpy(grown.get(), bytes.get(), size);
        bytes = std::move(grown);
        capacity = n;
    }
};

#define ZV_DIRECT_JPEG_API(ns, SampleType)                                                              \
    namespace ns {                                                                                      \
    using Sample = SampleType;                                                                          \
    /* Compresses width x height samples; the stream replaces out's contents. */                        \
    bool compress(const Sample* image, int width, int height, int quality, Stream& out);                \
    /* Decompresses into a new buffer of width x height x components samples. */                        \
    bool decompress(const unsigned char* stream, std::size_t length, std::unique_ptr<Sample[]>& image); \
    }

ZV_DIRECT_JPEG_API(gdcm8, std::uint8_t)
ZV_DIRECT_JPEG_API(gdcm12, std::int16_t)
ZV_DIRECT_JPEG_API(turbo8, std::uint8_t)

#undef ZV_DIRECT_JPEG_API

}  // namespace zv::bench
