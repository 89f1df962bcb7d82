// The resampler's kernels on AVX2 (four doubles a vector), chosen only when
// the processor has AVX2. Only the definitions between the pragmas are built
// for AVX2, all of them local to this file; everything shared (the standard
// library included) is declared before and stays on the base instruction
// set. AVX2 brings no fused multiply-add, so the results equal those of the
// base kernels.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include "ZoomKernels.h"
#include "wblib/WbVoxelTypes.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define ZOOM_AVX2 1
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#include "ZoomPiece.h"
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

namespace wbzoom {

PieceKernel avx2Kernel(WbPrimType type) {
#if defined(ZOOM_AVX2)
  if (__builtin_cpu_supports("avx2")) return kernelFor<4>(type);
#else
  (void)type;
#endif
  return nullptr;
}

}  // namespace wbzoom
