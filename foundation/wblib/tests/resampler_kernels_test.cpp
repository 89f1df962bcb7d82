// The resampler's kernels on the base instruction set and on AVX2 give the
// same bytes, over voxel types, components, shapes and thread counts. Built
// with the resampler's own sources, as it reaches past the public interface.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "ZoomKernels.h"
#include "ZoomResample.h"
#include "wblib/WbVoxelTypes.h"

namespace {

struct Shape {
  WbVec3i in, out;
  int components;
};

template <class T>
std::vector<T> noise(std::size_t n, std::mt19937& rng) {
  std::vector<T> v(n);
  for (T& x : v) {
    const std::uint32_t r = static_cast<std::uint32_t>(rng());
    if constexpr (std::is_integral_v<T>)
      x = static_cast<T>(r);
    else
      x = static_cast<T>((double(r) / 4294967296.0 - 0.5) * 1e5);
  }
  return v;
}

}  // namespace

TEST(ResamplerKernels, WidestEqualsBase) {
  if (wbzoom::avx2Kernel(WbPrimType::Float) == nullptr) GTEST_SKIP() << "no AVX2 on this processor or build";
  const Shape shapes[] = {{WbVec3i(37, 23, 19), WbVec3i(11, 50, 7), 1}, {WbVec3i(64, 48, 40), WbVec3i(32, 24, 20), 1},
                          {WbVec3i(9, 30, 12), WbVec3i(9, 13, 29), 3},  {WbVec3i(130, 7, 9), WbVec3i(61, 7, 4), 2},
                          {WbVec3i(3, 3, 3), WbVec3i(17, 2, 1), 1},     {WbVec3i(50, 50, 1), WbVec3i(23, 77, 1), 1}};
  std::mt19937 rng(3);
  for (const Shape& shape : shapes) {
    const std::size_t inCount = std::size_t(shape.in[0]) * shape.in[1] * shape.in[2] * shape.components;
    const std::size_t outCount = std::size_t(shape.out[0]) * shape.out[1] * shape.out[2] * shape.components;
    for (int code : {0, 1, 7, 2, 3, 4, 8, 9}) {
      wbVisitVoxelType(WbPrimType(code), [&](auto voxel) {
        using T = typename decltype(voxel)::type;
        const std::vector<T> in = noise<T>(inCount, rng);
        for (int threads : {1, 5}) {
          std::vector<T> base(outCount), widest(outCount);
          wbzoom::Request rq;
          rq.src = in.data();
          rq.type = WbPrimType(code);
          rq.components = shape.components;
          rq.inDims = shape.in;
          rq.outDims = shape.out;
          rq.threads = threads;
          rq.filter = WbZoomResampler::bell_filter;
          rq.support = WbZoomResampler::bell_support;
          WbString error;
          rq.dst = base.data();
          ASSERT_TRUE(wbzoom::checkArguments(rq, 0.0, WbResampler::Separable, "test", error))
              << error.toStdString();
          rq.widest = false;
          ASSERT_TRUE(wbzoom::resample(rq, "test", error, nullptr));
          rq.dst = widest.data();
          rq.widest = true;
          ASSERT_TRUE(wbzoom::resample(rq, "test", error, nullptr));
          EXPECT_EQ(std::memcmp(base.data(), widest.data(), outCount * sizeof(T)), 0)
              << "type " << code << ", threads " << threads << ", " << shape.in[0] << "x" << shape.in[1] << "x"
              << shape.in[2] << " to " << shape.out[0] << "x" << shape.out[1] << "x" << shape.out[2];
        }
      });
    }
  }
}
