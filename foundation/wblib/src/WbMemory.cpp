#include "wblib/WbMemory.h"

#include <cstdint>
#include <cstdlib>

void* wbmalloc(std::size_t bytes) {
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void* wbrealloc(void* block, std::size_t bytes) {
  // realloc(p, 0) may free p and return null, which would read as failure.
  return std::realloc(block, bytes == 0 ? 1 : bytes);
}

void wbfree(void* block) {
  std::free(block);
}

std::optional<std::size_t> wbVolumeBytes(const WbVec3i& dims, std::size_t voxelBytes) {
  constexpr std::size_t most = static_cast<std::size_t>(PTRDIFF_MAX);
  if (voxelBytes > most) return std::nullopt;
  std::size_t bytes = voxelBytes;
  for (int a = 0; a < 3; ++a) {
    if (dims[a] < 0) return std::nullopt;
    const auto n = static_cast<std::size_t>(dims[a]);
    if (n != 0 && bytes > most / n) return std::nullopt;
    bytes *= n;
  }
  return bytes;
}
