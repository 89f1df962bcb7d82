#include "wblib/WbMemory.h"

#include <cstdint>
#include <cstdlib>

void* wbmalloc(std::size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }

void* wbrealloc(void* block, std::size_t bytes) {
  // realloc(p, 0) may free p and return null, which would read as failure.
  return std::realloc(block, bytes == 0 ? 1 : bytes);
}

void wbfree(void* block) { std::free(block); }
