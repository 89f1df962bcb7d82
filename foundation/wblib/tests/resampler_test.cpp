// The kernel resampler: geometry, constants for every type, centroids when
// shrinking and enlarging, thread-count independence, argument checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "wblib/WbRawData.h"
#include "wblib/WbResampler.h"
#include "wblib/WbVoxelTypes.h"
#include "zv_thread_faults.h"
#include "zv_thread_watch.h"

namespace {

std::int64_t voxels(const WbVec3i& d) { return std::int64_t(d[0]) * d[1] * d[2]; }

template <class T>
std::vector<T> resampled(const std::vector<T>& in, const WbVec3i& inDims, const WbVec3i& outDims, WbPrimType type,
                         int threads = 1, int components = 1) {
  std::vector<T> out(static_cast<std::size_t>(voxels(outDims) * components));
  WbString error;
  WbTypedData3D o(outDims, WbTypedPointer(out.data(), type), components);
  WbTypedData3D i(inDims, WbTypedPointer(const_cast<T*>(in.data()), type), components);
  EXPECT_TRUE(WbResampler::resample(o, i, WbVec3f(outDims), threads, 0.0, WbZoomResampler::bell_filter,
                                    WbZoomResampler::bell_support, WbResampler::Separable, error, nullptr))
      << error.toStdString();
  return out;
}

template <class T>
void expectConstantKept(WbPrimType type, T value) {
  SCOPED_TRACE(type.code());
  const WbVec3i in(9, 7, 5);
  std::vector<T> v(static_cast<std::size_t>(voxels(in)), value);
  for (const WbVec3i& outDims : {WbVec3i(4, 3, 2), WbVec3i(12, 9, 7), WbVec3i(1, 20, 5)}) {
    std::vector<T> out = resampled(v, in, outDims, type);
    for (T x : out) ASSERT_EQ(x, value);
  }
}

// The world centroid of a volume over a box, voxel i at min + i * extent / (n - 1).
WbVec3d centroid(const std::vector<float>& v, const WbVec3i& d, const double extent[3]) {
  double s = 0, c[3] = {0, 0, 0};
  for (int z = 0; z < d[2]; ++z)
    for (int y = 0; y < d[1]; ++y)
      for (int x = 0; x < d[0]; ++x) {
        double w = v[(std::size_t(z) * d[1] + y) * d[0] + x];
        int idx[3] = {x, y, z};
        s += w;
        for (int a = 0; a < 3; ++a) c[a] += w * idx[a] * extent[a] / (d[a] - 1);
      }
  return WbVec3d(c[0] / s, c[1] / s, c[2] / s);
}

// FNV-1a over the voxels' bytes, every not-a-number counted as one pattern
// (which one an operation passes on is the processor's choice).
template <class T>
std::uint64_t digest(const std::vector<T>& v) {
  std::uint64_t h = 1469598103934665603ull;
  for (T x : v) {
    if (x != x) x = std::numeric_limits<T>::quiet_NaN();
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &x, sizeof(T));
    for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
  }
  return h;
}

// Deterministic voxels of type T from raw generator bits (the standard
// distributions differ between libraries): integers over their whole range,
// reals over +-1e4 with negative zeros, one not-a-number and one infinity.
template <class T>
std::vector<T> noise(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<T> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t r = static_cast<std::uint32_t>(rng());
    if constexpr (std::is_integral_v<T>) {
      v[i] = static_cast<T>(r);
    } else {
      v[i] = static_cast<T>((double(r) / 4294967296.0 - 0.5) * 2e4);
      if (i % 83 == 11) v[i] = T(-0.0);
      if (i == n / 3) v[i] = std::numeric_limits<T>::quiet_NaN();
      if (i == n / 2 + 7) v[i] = -std::numeric_limits<T>::infinity();
    }
  }
  return v;
}

}  // namespace

TEST(Resampler, CornerToCornerPositionsWithClampedEdges) {
  // Enlarging 3 -> 5 puts outputs at 0, 0.5, 1, 1.5, 2; the bell weights
  // there are (0.125, 0.75, 0.125) and (0.5, 0.5), the edges clamped.
  std::vector<double> ramp = {0, 1, 2};
  std::vector<double> up = resampled(ramp, WbVec3i(3, 1, 1), WbVec3i(5, 1, 1), WbPrimType::Double);
  const double want[] = {0.125, 0.5, 1.0, 1.5, 1.875};
  for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(up[i], want[i]) << i;

  // Shrinking 11 -> 6 puts outputs at 0, 2, ..., 10; away from the edges a
  // symmetric kernel keeps a ramp.
  std::vector<float> line(11);
  for (int i = 0; i < 11; ++i) line[i] = float(i);
  std::vector<float> down = resampled(line, WbVec3i(1, 11, 1), WbVec3i(1, 6, 1), WbPrimType::Float);
  EXPECT_FLOAT_EQ(down[2], 4.0f);
  EXPECT_FLOAT_EQ(down[3], 6.0f);
  EXPECT_LT(down[0], 1.0f);
  EXPECT_GT(down[5], 9.0f);
}

TEST(Resampler, ConstantsSurviveForEveryType) {
  expectConstantKept<std::uint8_t>(WbPrimType::Uint8, 255);
  expectConstantKept<std::int8_t>(WbPrimType::Int8, -128);
  expectConstantKept<std::int16_t>(WbPrimType::Int16, -32768);
  expectConstantKept<std::uint16_t>(WbPrimType::Uint16, 65535);
  expectConstantKept<std::int32_t>(WbPrimType::Int32, 2147483647);
  expectConstantKept<std::uint32_t>(WbPrimType::Uint32, 4294967295u);
  expectConstantKept<float>(WbPrimType::Float, 0.1f);
  expectConstantKept<double>(WbPrimType::Double, 0.1);
}

TEST(Resampler, UnchangedAxesAreCopiedAndIntegersRounded) {
  // Only y changes: every (x, z) column of a volume constant along y keeps
  // its value exactly, even for random data along x and z.
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> u(-30000, 30000);
  const WbVec3i in(13, 4, 6), out(13, 9, 6);
  std::vector<std::int16_t> v(static_cast<std::size_t>(voxels(in)));
  for (int z = 0; z < 6; ++z)
    for (int x = 0; x < 13; ++x) {
      std::int16_t value = std::int16_t(u(rng));
      for (int y = 0; y < 4; ++y) v[(std::size_t(z) * 4 + y) * 13 + x] = value;
    }
  std::vector<std::int16_t> r = resampled(v, in, out, WbPrimType::Int16);
  for (int z = 0; z < 6; ++z)
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 13; ++x) ASSERT_EQ(r[(std::size_t(z) * 9 + y) * 13 + x], v[(std::size_t(z) * 4) * 13 + x]);

  // 0 and 1 enlarged: 0.125 rounds to 0, 0.5 away from zero to 1, 0.875 to 1.
  std::vector<std::uint8_t> step = {0, 1};
  std::vector<std::uint8_t> up = resampled(step, WbVec3i(2, 1, 1), WbVec3i(3, 1, 1), WbPrimType::Uint8);
  EXPECT_EQ(up[0], 0);
  EXPECT_EQ(up[1], 1);
  EXPECT_EQ(up[2], 1);
}

TEST(Resampler, BlobCentroidKeptWhenShrinkingAndEnlarging) {
  // x shrinks 200 -> 50, y grows 20 -> 50, z keeps 30 voxels.
  const WbVec3i in(200, 20, 30), out(50, 50, 30);
  const double extent[3] = {199.0, 19.0 * 2.5, 29.0};
  std::vector<float> v(static_cast<std::size_t>(voxels(in)));
  for (int z = 0; z < in[2]; ++z)
    for (int y = 0; y < in[1]; ++y)
      for (int x = 0; x < in[0]; ++x) {
        double dx = (x - 83.3) / 14.0, dy = (y - 8.6) / 3.0, dz = (z - 17.2) / 4.0;
        v[(std::size_t(z) * in[1] + y) * in[0] + x] = float(1000.0 * std::exp(-0.5 * (dx * dx + dy * dy + dz * dz)));
      }
  WbVec3d before = centroid(v, in, extent);
  WbVec3d after = centroid(resampled(v, in, out, WbPrimType::Float, 4), out, extent);
  EXPECT_NEAR(after[0], before[0], 0.05 * 199.0 / 49.0);
  EXPECT_NEAR(after[1], before[1], 0.05 * 2.5);
  EXPECT_NEAR(after[2], before[2], 1e-3);
}

// The threads a call starts, through either entry point, stay within its
// count (the calling thread among them) and end before it returns.
TEST(Resampler, StartsNoMoreThreadsThanItIsGiven) {
  const WbVec3i in(64, 60, 56), out(40, 90, 30);
  std::vector<float> f(static_cast<std::size_t>(voxels(in)));
  for (std::size_t i = 0; i < f.size(); ++i) f[i] = float(i % 977);
  std::vector<float> zoomed(static_cast<std::size_t>(voxels(out)));
  zvtest::ThreadWatch watch;
  for (int threads : {1, 2, 3}) {
    SCOPED_TRACE(threads);
    const int before = watch.restart();
    for (int repeat = 0; repeat < 3; ++repeat) {
      resampled(f, in, out, WbPrimType::Float, threads);
      WbString error;
      EXPECT_TRUE(WbRawData::downSampleZoom3D(zoomed.data(), WbTypedPointer(f.data(), WbPrimType::Float), 1, in, out,
                                              WbVec3f(out), threads, 0.0, WbZoomResampler::bell_filter, 1.5, 2, error,
                                              nullptr));
    }
    EXPECT_LE(watch.most(), before + threads - 1);
    EXPECT_EQ(zvtest::threadsOfThisProcess(), before);
  }
}

// Memory running out while a call starts its threads (the allocation right
// after a thread has started fails) leaves the call fewer threads: the same
// bytes come out, and every thread started has ended when it returns.
TEST(Resampler, AnAllocationFailingWhileThreadsStartLeavesFewerThreads) {
  const WbVec3i in(48, 40, 36), out(30, 60, 24);
  std::vector<float> f(static_cast<std::size_t>(voxels(in)));
  for (std::size_t i = 0; i < f.size(); ++i) f[i] = float((i * 7919) % 1013);
  const std::vector<float> one = resampled(f, in, out, WbPrimType::Float, 1);
  const int before = zvtest::threadsOfThisProcess();
  for (int started : {1, 2}) {
    SCOPED_TRACE(started);
    zvtest::AllocationFailureAfterStarts fault(started);
    EXPECT_EQ(resampled(f, in, out, WbPrimType::Float, 4), one);
    EXPECT_TRUE(fault.thrown());
    EXPECT_EQ(zvtest::threadsOfThisProcess(), before);
  }
}

TEST(Resampler, SameBytesWhateverTheThreadCount) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> u(-1000, 1000);
  const WbVec3i in(37, 23, 19);
  std::vector<float> f(static_cast<std::size_t>(voxels(in)));
  for (float& x : f) x = u(rng);
  std::vector<std::int16_t> s(f.begin(), f.end());
  for (const WbVec3i& out : {WbVec3i(11, 50, 7), WbVec3i(50, 9, 50)}) {
    std::vector<float> f1 = resampled(f, in, out, WbPrimType::Float, 1);
    std::vector<std::int16_t> s1 = resampled(s, in, out, WbPrimType::Int16, 1);
    for (int threads : {3, 8}) {
      std::vector<float> fn = resampled(f, in, out, WbPrimType::Float, threads);
      std::vector<std::int16_t> sn = resampled(s, in, out, WbPrimType::Int16, threads);
      EXPECT_EQ(std::memcmp(f1.data(), fn.data(), f1.size() * sizeof(float)), 0) << threads;
      EXPECT_EQ(s1, sn) << threads;
    }
  }
}

TEST(Resampler, ComponentsAreResampledApart) {
  const WbVec3i in(6, 5, 4), out(3, 8, 4);
  std::vector<float> two(static_cast<std::size_t>(voxels(in) * 2)), one(static_cast<std::size_t>(voxels(in)));
  for (std::size_t i = 0; i < one.size(); ++i) {
    one[i] = float(i % 7) * 3.0f;
    two[2 * i] = 7.0f;
    two[2 * i + 1] = one[i];
  }
  std::vector<float> r2 = resampled(two, in, out, WbPrimType::Float, 2, 2);
  std::vector<float> r1 = resampled(one, in, out, WbPrimType::Float);
  for (std::size_t i = 0; i < r1.size(); ++i) {
    EXPECT_EQ(r2[2 * i], 7.0f);
    EXPECT_EQ(r2[2 * i + 1], r1[i]);
  }
}

TEST(Resampler, RefusedArgumentsLeaveTheOutputAlone) {
  std::vector<float> in(8, 1.0f), out(8, -5.0f);
  std::int16_t shorts[8] = {};
  const WbVec3i d(2, 2, 2);
  WbTypedData3D src(d, WbTypedPointer(in.data(), WbPrimType::Float), 1);
  WbTypedData3D dst(d, WbTypedPointer(out.data(), WbPrimType::Float), 1);
  struct Case {
    const char* what;
    WbTypedData3D out, in;
    WbVec3f dims;
    double reserved;
    WbZoomResampler::Filter filter;
    double support;
    int type;
  };
  auto bell = WbZoomResampler::bell_filter;
  const Case cases[] = {
      {"type mismatch", WbTypedData3D(d, WbTypedPointer(shorts, WbPrimType::Int16), 1), src, WbVec3f(2, 2, 2), 0, bell,
       1.5, 2},
      {"dims mismatch", dst, src, WbVec3f(2, 2, 3), 0, bell, 1.5, 2},
      {"null input", dst, WbTypedData3D(d, WbTypedPointer(nullptr, WbPrimType::Float), 1), WbVec3f(2, 2, 2), 0, bell,
       1.5, 2},
      {"unknown type", WbTypedData3D(d, WbTypedPointer(out.data(), WbPrimType(6)), 1),
       WbTypedData3D(d, WbTypedPointer(in.data(), WbPrimType(6)), 1), WbVec3f(2, 2, 2), 0, bell, 1.5, 2},
      {"zero dims", WbTypedData3D(WbVec3i(0, 2, 2), WbTypedPointer(out.data(), WbPrimType::Float), 1), src,
       WbVec3f(0, 2, 2), 0, bell, 1.5, 2},
      {"components", WbTypedData3D(d, WbTypedPointer(out.data(), WbPrimType::Float), 0),
       WbTypedData3D(d, WbTypedPointer(in.data(), WbPrimType::Float), 0), WbVec3f(2, 2, 2), 0, bell, 1.5, 2},
      {"filter type", dst, src, WbVec3f(2, 2, 2), 0, bell, 1.5, 1},
      {"reserved", dst, src, WbVec3f(2, 2, 2), 0.5, bell, 1.5, 2},
      {"no filter", dst, src, WbVec3f(2, 2, 2), 0, nullptr, 1.5, 2},
      {"support", dst, src, WbVec3f(2, 2, 2), 0, bell, 0.0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WbString error;
    EXPECT_FALSE(
        WbResampler::resample(c.out, c.in, c.dims, 1, c.reserved, c.filter, c.support, c.type, error, nullptr));
    EXPECT_TRUE(error.startsWith("WbResampler::resample(): ")) << error.toStdString();
    for (float x : out) ASSERT_EQ(x, -5.0f);
  }
  WbString error;
  EXPECT_FALSE(WbRawData::downSampleZoom3D(out.data(), WbTypedPointer(in.data(), WbPrimType::Float), 1, d, d,
                                           WbVec3f(2, 2, 1), 1, 0.0, WbZoomResampler::bell_filter, 1.5, 2, error,
                                           nullptr));
  EXPECT_TRUE(error.startsWith("WbRawData::downSampleZoom3D(): ")) << error.toStdString();
  EXPECT_TRUE(WbRawData::downSampleZoom3D(out.data(), WbTypedPointer(in.data(), WbPrimType::Float), 1, d, d,
                                          WbVec3f(2, 2, 2), 1, 0.0, WbZoomResampler::bell_filter, 1.5, 2, error,
                                          nullptr));
  EXPECT_EQ(out, in);
}

TEST(Resampler, SameBytesAsTheReferenceDigests) {
  // Digests of outputs as first computed, over every voxel type, one and
  // three components, shrinking, enlarging, unchanged and single-voxel axes.
  struct Case {
    WbVec3i in, out;
    int components;
    std::uint64_t want[8];  // by WbAllVoxelTypes order
  };
  const Case cases[] = {
      {WbVec3i(37, 23, 19),
       WbVec3i(11, 50, 7),
       1,
       {0x83ee6d3fadce7db8ull, 0x667a90f72cbea728ull, 0xd701c2aa758e2f7eull, 0xdc7168ff569145b6ull,
        0xc2f7bacf22ad60b0ull, 0x34aa41c7f51a09bull, 0x72e05434601115c7ull, 0xc4e3e4c7843e9d71ull}},
      {WbVec3i(64, 48, 40),
       WbVec3i(32, 24, 20),
       1,
       {0x9e7b0f290a81be4eull, 0x270945f5898c4e57ull, 0x852a9be2b6124778ull, 0x220a6a17f34f8c53ull,
        0x259588d7dc367aeaull, 0xffd623bd720bd619ull, 0x5e6c73d70ea118dull, 0x2683b366111cbb77ull}},
      {WbVec3i(9, 30, 12),
       WbVec3i(9, 13, 29),
       3,
       {0xdaf657d2c2189598ull, 0x1737813689070819ull, 0xafc1104390e57cb2ull, 0x9c809dab04cb4278ull,
        0xb004742592785050ull, 0xc322746c973dfa7ull, 0x5f99f0ba2cbbfc61ull, 0x78c8e11637277b71ull}},
      {WbVec3i(17, 5, 33),
       WbVec3i(40, 5, 1),
       1,
       {0xe7f4cf1927e79838ull, 0x51d2467eacbafaafull, 0xebc32405c68cfc67ull, 0x1109f900951000b0ull,
        0xd51c72d13afbb58eull, 0x2161d942f4ce410eull, 0x55607b79837ece29ull, 0xd868d7ee4411de52ull}},
      {WbVec3i(1, 26, 8),
       WbVec3i(3, 1, 8),
       2,
       {0xd38bbe1c0b9f6eb1ull, 0x14a789534910e3b1ull, 0x1aa532ff9c600d33ull, 0x9f34a90c106d517ull,
        0x7fad02f6fe4db2f0ull, 0x831d69358ad5988aull, 0x44fa7d366c1658b3ull, 0x49aa432d5459d58eull}},
  };
  for (const Case& c : cases) {
    const std::size_t n = static_cast<std::size_t>(voxels(c.in) * c.components);
    int index = 0;
    auto check = [&](auto voxel) {
      using T = typename decltype(voxel)::type;
      const WbPrimType type(decltype(voxel)::code);
      std::vector<T> v = noise<T>(n, static_cast<std::uint32_t>(n + index));
      for (int threads : {1, 8}) {
        std::vector<T> r = resampled(v, c.in, c.out, type, threads, c.components);
        const std::uint64_t d = digest(r);
        EXPECT_EQ(d, c.want[index]) << "type " << type.code() << " threads " << threads << " in " << c.in[0] << "x"
                                    << c.in[1] << "x" << c.in[2] << ": 0x" << std::hex << d << "ull";
      }
    };
    for (int code : {0, 1, 7, 2, 3, 4, 8, 9}) {
      wbVisitVoxelType(WbPrimType(code), check);
      ++index;
    }
  }
}

TEST(Resampler, MoreThreadsThanWorkGivesTheSameBytes) {
  // More threads than rows and slices, and more than the resampler uses.
  std::mt19937 rng(4);
  std::uniform_int_distribution<int> u(0, 65535);
  const WbVec3i in(40, 6, 5), out(17, 3, 9);
  std::vector<std::uint16_t> v(static_cast<std::size_t>(voxels(in)));
  for (auto& x : v) x = static_cast<std::uint16_t>(u(rng));
  const std::vector<std::uint16_t> one = resampled(v, in, out, WbPrimType::Uint16, 1);
  for (int threads : {27, 300}) EXPECT_EQ(resampled(v, in, out, WbPrimType::Uint16, threads), one) << threads;
}
