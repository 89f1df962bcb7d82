// The resampler's kernels on the base instruction set and on AVX2 give the
// same bytes, over voxel types, components, shapes and thread counts; the
// vector rounding into voxels agrees with an independent rounding. Built
// with the resampler's own sources, as it reaches past the public interface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "ZoomKernels.h"
#include "ZoomPasses.h"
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
          ASSERT_TRUE(wbzoom::checkArguments(rq, 0.0, WbResampler::Separable, "test", error)) << error.toStdString();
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

TEST(ResamplerKernels, VectorRoundingIntoVoxels) {
  // Nearest integer, halves away from zero, kept in the type's range, not a
  // number to the lowest value: computed here with long double.
  const double values[] = {0.5,
                           -0.5,
                           1.5,
                           -1.5,
                           2.4999999999999996,
                           -2.4999999999999996,
                           2.5,
                           -0.0,
                           1e300,
                           -1e300,
                           127.5,
                           -128.5,
                           255.49,
                           32767.5,
                           -32768.5,
                           65535.4999,
                           2147483646.5,
                           -2147483648.5,
                           4294967295.5,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  for (int code : {0, 1, 7, 2, 8, 9, 3, 4}) {
    wbVisitVoxelType(WbPrimType(code), [&](auto voxel) {
      using T = typename decltype(voxel)::type;
      for (std::size_t i = 0; i + 1 < sizeof values / sizeof values[0]; ++i) {
        const double pair[2] = {values[i], values[i + 1]};
        T got[2];
        wbzoom::storeVoxels<2>(got, wbzoom::load<2>(pair));
        for (int k = 0; k < 2; ++k) {
          T want;
          const long double v = pair[k];
          if constexpr (std::is_integral_v<T>) {
            const long double lo = std::numeric_limits<T>::lowest(), hi = std::numeric_limits<T>::max();
            const long double r = v != v ? lo : std::round(v);
            want = static_cast<T>(r < lo ? lo : r > hi ? hi : r);
          } else {
            want = static_cast<T>(pair[k]);
          }
          EXPECT_EQ(std::memcmp(&got[k], &want, sizeof(T)), 0)
              << "type " << code << ", value " << pair[k] << ": " << double(got[k]) << " for " << double(want);
        }
      }
    });
  }
}
