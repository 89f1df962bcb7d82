// Small helpers of the codec's native tests: stream words as the bytes Java
// hands to the decoder, and stream bits as text in the order they were written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/bit_io.h"
#include "core/codec_driver.h"

namespace zv::multires::testing {

// A request to code px (height x width, row after row) whose destination is
// as long as the image.
inline CompressRequest compressRequest(const std::vector<int32_t>& px, int height, int width, int quantif,
                                       int threads = 0) {
    CompressRequest q;
    q.pixels = px.data();
    q.pixelsLength = int64_t(px.size());
    q.heightOrig = height;
    q.widthOrig = width;
    q.quantif = quantif;
    q.destinationLength = int64_t(px.size());
    q.threads = threads;
    return q;
}

// A request to decode the whole stream in bytes into a destination of
// pixelsLength elements.
inline DecompressRequest decompressRequest(const std::vector<uint8_t>& bytes, int64_t pixelsLength, int threads = 0) {
    DecompressRequest d;
    d.bytes = bytes.data();
    d.bytesLength = int64_t(bytes.size());
    d.sizeCircular = int32_t(bytes.size());
    d.pixelsLength = pixelsLength;
    d.threads = threads;
    return d;
}

// Each word as four bytes, most significant first.
inline std::vector<uint8_t> toBytes(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> bytes;
    bytes.reserve(words.size() * 4);
    for (uint32_t w : words)
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(w >> shift));
    return bytes;
}

// The first n bits of the stream, first written first.
inline std::string streamBits(const std::vector<uint32_t>& words, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += ((words[i / 32] >> (i % 32)) & 1u) ? '1' : '0';
    return s;
}

// Bits written by fn, flushed, as text.
template <typename Fn>
std::string bitsOf(Fn fn) {
    std::vector<uint32_t> words;
    BitWriter writer(words);
    fn(writer);
    const size_t n = words.size() * 32 + static_cast<size_t>(writer.pendingBits());
    writer.flush();
    return streamBits(words, n);
}

// "1 00000 1" -> the words that hold those bits (spaces ignored).
inline std::vector<uint32_t> wordsOf(const std::string& text) {
    std::vector<uint32_t> words;
    BitWriter writer(words);
    for (char ch : text)
        if (ch == '0' || ch == '1') writer.writeBits(ch == '1', 1);
    writer.flush();
    return words;
}

inline std::string strip(const std::string& s) {
    std::string out;
    for (char ch : s)
        if (ch != ' ') out += ch;
    return out;
}

}  // namespace zv::multires::testing
