// Sizes the decoder decides from a stream's header, before the library does
// any work for the image: how many samples the image will hold, and how much
// working memory the library may take for it. Plain arithmetic, no library.
#pragma once

#include <cstdint>

namespace zv::jpeg {

// The samples of a decoded image: width x height x components, in 64 bits so
// that no header can wrap it.
[[nodiscard]] constexpr std::uint64_t imageSamples(std::uint32_t width, std::uint32_t height,
                                                   std::uint32_t components) {
  return std::uint64_t{width} * height * components;
}

// Working memory the library may take to decode an image of the header's
// size: what it needs at most (a whole-image coefficient buffer of 2 bytes a
// sample per component for multi-scan streams, on blocks padded to the
// largest MCU, plus row buffers) with room to spare, and a fixed allowance
// for tables and small images. A stream whose header claims a size far
// beyond its data is stopped at this bound, not after the library has taken
// memory in proportion to a forged size.
constexpr std::uint64_t kFixedWorkingMemory = std::uint64_t{64} << 20;

[[nodiscard]] constexpr std::uint64_t workingMemoryLimit(std::uint32_t width, std::uint32_t height,
                                                         std::uint32_t components) {
  // Padding of up to 4 x 8 samples on each side (sampling factors up to 4),
  // 2 bytes a coefficient, and twice that for row and output buffers.
  return kFixedWorkingMemory + (std::uint64_t{width} + 32) * (std::uint64_t{height} + 32) * components * 4;
}

}  // namespace zv::jpeg
