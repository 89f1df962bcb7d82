#ifndef WBLIB_WBMEMORY_H
#define WBLIB_WBMEMORY_H

#include <cstddef>
#include <cstdint>
#include <optional>

#include "wblib/WbExport.h"
#include "wblib/WbVec.h"

// Storage of volume buffers and of the containers of this library. Each
// function returns null when the memory cannot be had; a request of 0 bytes
// still yields a distinct, freeable block, so null always means failure.
// Blocks from wbmalloc/wbrealloc go back through wbfree (null is accepted).
WBLIB_EXPORT void* wbmalloc(std::size_t bytes);
WBLIB_EXPORT void* wbrealloc(void* block, std::size_t bytes);
WBLIB_EXPORT void wbfree(void* block);

// The bytes of a volume of dims[0] x dims[1] x dims[2] voxels (each with
// `voxelBytes` bytes), worked out without overflow; nothing when an extent
// is negative or the total is larger than any object can be (PTRDIFF_MAX).
// Inline, so that libraries holding volumes of their own (the VTK importer)
// share the rule without linking this library.
inline std::optional<std::size_t> wbVolumeBytes(const WbVec3i& dims, std::size_t voxelBytes) {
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

#endif
