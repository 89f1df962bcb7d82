// Sizes on their way to JNI: a C++ size becomes a jsize (a Java array length
// or index) only when it fits; nothing is ever truncated silently.
#pragma once

#include <jni.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

namespace zv::jni {

// The longest array the JNI can describe (a jsize is a signed 32-bit count).
constexpr std::uint64_t kMaxJavaArrayLength = static_cast<std::uint64_t>(std::numeric_limits<jsize>::max());

// The size as a jsize, or nothing when it is negative or beyond kMaxJavaArrayLength.
template <typename Integer>
[[nodiscard]] constexpr std::optional<jsize> toJsize(Integer size) noexcept {
  static_assert(std::is_integral_v<Integer>, "a size is an integer");
  if constexpr (std::is_signed_v<Integer>) {
    if (size < 0) return std::nullopt;
  }
  if (static_cast<std::uint64_t>(size) > kMaxJavaArrayLength) return std::nullopt;
  return static_cast<jsize>(size);
}

// Whether a count of elements fits one Java array.
[[nodiscard]] constexpr bool fitsJavaArray(std::uint64_t count) noexcept { return count <= kMaxJavaArrayLength; }

}  // namespace zv::jni
