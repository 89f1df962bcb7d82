// Big-endian reads and writes over a byte range whose bounds the caller has
// checked, and the error raised when an encoded stream breaks its own syntax.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace zv::j2k {

// A codestream that does not follow the syntax the index needs.
class StreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline uint16_t readU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

inline uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

inline uint64_t readU64(const uint8_t* p) { return static_cast<uint64_t>(readU32(p)) << 32 | readU32(p + 4); }

inline void writeU16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

inline void writeU32(uint8_t* p, uint32_t v) {
    writeU16(p, v >> 16);
    writeU16(p + 2, v);
}

inline void writeU64(uint8_t* p, uint64_t v) {
    writeU32(p, static_cast<uint32_t>(v >> 32));
    writeU32(p + 4, static_cast<uint32_t>(v));
}

// Checks that [pos, pos + n) lies inside a buffer of `size` bytes.
inline void need(size_t size, size_t pos, size_t n, const char* what) {
    if (pos > size || n > size - pos) {
        throw StreamError(std::string("truncated ") + what + " at byte " + std::to_string(pos));
    }
}

}  // namespace zv::j2k
