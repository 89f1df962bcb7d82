// Fitting wide samples into the 12-bit codec and back. Java hands 12-bit
// images as short[] whose values are read as unsigned 16-bit; anything above
// 4095 is shifted right by just enough bits to fit, and the decoder shifts the
// samples left again by the amount the caller kept.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace zv::jpeg {

constexpr unsigned kMaxTwelveBitSample = 4095;

// Largest of count samples, each read as an unsigned 16-bit value. Written
// branch-free so the compiler runs it in vector lanes.
inline std::uint16_t largestSample(const std::int16_t* samples, std::size_t count) {
  std::uint16_t largest = 0;
  for (std::size_t i = 0; i < count; ++i) largest = std::max(largest, static_cast<std::uint16_t>(samples[i]));
  return largest;
}

// The right shift that brings `largest` into 0..4095: its number of
// significant bits minus 12, or 0 when it already fits (4096 gives 1, 65535 gives 4).
inline unsigned rightShiftFor(std::uint16_t largest) {
  unsigned shift = 0;
  while ((static_cast<unsigned>(largest) >> shift) > kMaxTwelveBitSample) ++shift;
  return shift;
}

// The decoder's left shift from the Java field: its lowest 8 bits, unsigned.
// A shift of 16 or more moves every bit out of a 16-bit sample, so it is held
// at 16 (every sample becomes 0) rather than handed to the shift operator.
inline unsigned leftShiftFromField(std::int32_t field) {
  const unsigned shift = static_cast<unsigned>(field) & 0xFFu;
  return shift > 16 ? 16 : shift;
}

// Shifts count samples, each read as unsigned 16-bit, right by shift bits
// (0..15) in place: zeros enter from the left.
inline void shiftRight(std::int16_t* samples, std::size_t count, unsigned shift) {
  if (shift == 0) return;
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(samples[i]) >> shift);
  }
}

// Shifts count 16-bit samples left by shift bits (0..16) in place.
inline void shiftLeft(std::int16_t* samples, std::size_t count, unsigned shift) {
  if (shift == 0) return;
  for (std::size_t i = 0; i < count; ++i) {
    const auto v = shift >= 16 ? 0u : static_cast<unsigned>(static_cast<std::uint16_t>(samples[i])) << shift;
    samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
  }
}

}  // namespace zv::jpeg
