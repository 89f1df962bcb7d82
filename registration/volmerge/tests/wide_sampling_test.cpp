// The kernels' four-voxels-at-a-time paths (AVX2) against their scalar
// paths: the same bits for every voxel type, inside the model, across its
// faces and for positions that are not numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "MutualInformationKernel.h"
#include "RowWalk.h"
#include "volumes.h"

namespace {

// Calls f(entry) for every voxel type the kernels serve.
template <class F>
void forEachServedType(F f) {
  for (int code = 0; code < 16; ++code) wbVisitVoxelType<WbRegistrationVoxelTypes>(WbPrimType(code), f);
}

// Runs along a row: start and step per axis, from runs wholly inside the
// model to runs that enter and leave it, one that starts at the last voxel,
// and positions that are not numbers.
struct RowRun {
  double start[3], step[3];
};
const double NaN = std::numeric_limits<double>::quiet_NaN();
const RowRun Runs[] = {
    {{0.3, 0.7, 0.2}, {0.11, 0.05, 0.07}},     // inside
    {{-1.3, 2.2, 1.5}, {0.31, 0.01, -0.02}},   // enters across x = 0
    {{6.0, 4.9, 3.999}, {-0.17, -0.09, 0.0}},  // starts on the last x voxel, z just below the last
    {{0.0, 0.0, 0.0}, {0.25, 0.125, 0.0625}},  // exact fractions from the first voxel
    {{2.5, 1.5, 4.0}, {0.1, 0.2, 0.0}},        // on the last z voxel: no cell above
    {{NaN, 1.0, 1.0}, {0.1, 0.0, 0.0}},        // not a number
    {{1.0, 1.0, 1.0}, {1e300, 0.0, 0.0}},      // runs off to infinity
};

TEST(WideSampling, GivesTheScalarBitsForEveryModelType) {
  if (!wideSamplingAvailable()) GTEST_SKIP() << "no AVX2 here";
  forEachServedType([](auto entry) {
    using M = typename decltype(entry)::type;
    const WbVec3i dims(7, 6, 5);
    Volume model(WbPrimType(decltype(entry)::code), dims, unitBox(dims));
    const double lo = double(std::numeric_limits<M>::lowest()), hi = double(std::numeric_limits<M>::max());
    model.fill([&](std::int64_t i) {
      const int k = int((i * 7 + 3) % 5);
      return k == 0   ? (std::is_same<M, double>::value ? -1e150 : lo)
             : k == 1 ? (std::is_same<M, double>::value ? 1e150 : hi)
                      : double((i * 37) % 101);
    });
    const ModelSampler<M> sampler(static_cast<const M*>(model.data()), dims);
    for (const RowRun& run : Runs) {
      for (std::int64_t k0 : {0, 3}) {
        SCOPED_TRACE(::testing::Message()
                     << "type " << sizeof(M) << " bytes, run from " << run.start[0] << ", k0 " << k0);
        double wide[41], scalar[41];
        sampler.sampleRun(run.start, run.step, k0, 41, wide, true);
        sampler.sampleRun(run.start, run.step, k0, 41, scalar, false);
        for (int i = 0; i < 41; ++i)
          ASSERT_EQ(std::memcmp(&wide[i], &scalar[i], sizeof(double)), 0)
              << i << ": " << wide[i] << " vs " << scalar[i];
      }
    }
  });
}

TEST(WideSampling, BinsAndWeighsPairsAsTheScalarPathDoes) {
  if (!wideSamplingAvailable()) GTEST_SKIP() << "no AVX2 here";
  forEachServedType([](auto entry) {
    using R = typename decltype(entry)::type;
    SCOPED_TRACE(::testing::Message() << "reference type " << sizeof(R) << " bytes");
    const int n = 103;
    std::vector<R> ref(n);
    std::vector<double> model(n);
    for (int i = 0; i < n; ++i) {
      ref[std::size_t(i)] = R(double((i * 53) % 250));
      // Inside, below, above and on the bounds, and not a number.
      const int k = i % 7;
      model[std::size_t(i)] = k == 0 ? NaN : k == 1 ? -5.0 : k == 2 ? 1e9 : k == 3 ? 0.0 : k == 4 ? 200.0 : 0.37 * i;
    }
    // Bin widths that put the last reference values on and past the top bin.
    const BinParams p{10.0, 0.5, 0.0, 0.25, 100, 51, std::ldexp(1.0, 40)};
    BinRun wide, scalar;
    binRun(ref.data(), model.data(), n, p, wide, true);
    binRun(ref.data(), model.data(), n, p, scalar, false);
    for (int i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      ASSERT_EQ(wide.cell[i], scalar.cell[i]);
      ASSERT_EQ(wide.r0m0[i], scalar.r0m0[i]);
      ASSERT_EQ(wide.r1m0[i], scalar.r1m0[i]);
      ASSERT_EQ(wide.r0m1[i], scalar.r0m1[i]);
      ASSERT_EQ(wide.r1m1[i], scalar.r1m1[i]);
      ASSERT_EQ(scalar.r0m0[i] + scalar.r1m0[i] + scalar.r0m1[i] + scalar.r1m1[i], std::int64_t(1) << 40);
    }
  });
}

// The histogram's fixed-point scale never lets a cell overflow: a cell
// takes at most voxels * (2^k + 2) (four roundings up of half a unit).
TEST(HistogramScale, LeavesRoomForEveryVoxel) {
  for (std::int64_t voxels : {std::int64_t(1), std::int64_t(160), std::int64_t(1) << 21, (std::int64_t(1) << 24) + 1,
                              std::int64_t(1) << 31, std::int64_t(3) << 40}) {
    SCOPED_TRACE(voxels);
    const int k = histogramScaleBits(voxels);
    EXPECT_LE(k, 51);
    EXPECT_GE(k, 1);
    const long double worst = (long double)voxels * ((long double)std::ldexp(1.0, k) + 2.0L);
    EXPECT_LT(worst, std::ldexp(1.0L, 63));
  }
  EXPECT_EQ(histogramScaleBits(160), 51);
  EXPECT_EQ(histogramScaleBits(std::int64_t(1) << 24), 36);  // 256^3 voxels: 25 bits
}

}  // namespace
