/*
 * Allocates picture storage, from malloc below 4 MiB and on 2 MiB boundaries from there up;
 * failure throws, and one free serves both kinds.
 */
#include <cstdlib>
#include <new>

#include "core/picture.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace zv::multires {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}  // namespace

void* allocatePictureBuffer(std::size_t bytes) {
    if (bytes < 2 * kHugePage) {
        if (void* p = std::malloc(bytes)) return p;
        throw std::bad_alloc();
    }
    // aligned_alloc takes a size that is a multiple of the alignment, so 5 MiB becomes 6 MiB.
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (!p) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    madvise(p, rounded, MADV_HUGEPAGE);  // advice only: without huge pages the buffer works the same
#endif
    return p;
}

void freePictureBuffer(void* buffer) noexcept { std::free(buffer); }

}  // namespace zv::multires
