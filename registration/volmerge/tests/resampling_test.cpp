#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include "ModelResampling.h"
#include "wblib/WbRot.h"
#include "wblib/WbVoxelTypes.h"
#include "zv_thread_watch.h"

namespace {

template <class T>
std::vector<T> ramp(const WbVec3i& dims) {
  std::vector<T> v(static_cast<std::size_t>(dims[0] * dims[1] * dims[2]));
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<T>((i * 7) % 101);
  return v;
}

WbMat4<float> translation(float x, float y, float z) {
  WbMat4<float> m;
  m.setTranslate(WbVec3f(x, y, z));
  return m;
}

template <class T>
void identityAndShift() {
  const WbVec3i dims(6, 5, 4);
  const std::vector<T> model = ramp<T>(dims);
  for (float v : {1.0f, 0.5f}) {
    SCOPED_TRACE(v);
    const WbBox3f box(0.f, 5 * v, 0.f, 4 * v, 0.f, 3 * v);
    const ResampleModel m{WbTypedPointer(const_cast<T*>(model.data()), WbPrimType(wbPrimTypeOf<T>())), dims, box,
                          WbVec3f(v, v, v)};
    // Identity: the box is the model's own grid and every voxel comes back.
    WbBox3i out = *encompassingBox(box, m.voxelSize, box, WbMat4<float>());
    EXPECT_EQ(out, WbBox3i(0, 5, 0, 4, 0, 3));
    std::vector<T> copy(boxVoxelCount(out), T(99));
    ASSERT_TRUE(resampleModel(copy.data(), out, m, WbMat4<float>(), 1));
    EXPECT_EQ(copy, model);

    // Two voxels along +x: the box grows by two, the first two columns are
    // outside the model (0), the rest is the model shifted.
    const WbMat4<float> shift = translation(2 * v, 0.f, 0.f);
    out = *encompassingBox(box, m.voxelSize, box, shift);
    ASSERT_EQ(out, WbBox3i(0, 7, 0, 4, 0, 3));
    std::vector<T> shifted(boxVoxelCount(out), T(99));
    ASSERT_TRUE(resampleModel(shifted.data(), out, m, shift, 3));
    for (int z = 0; z < 4; ++z)
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 8; ++x) {
          const T got = shifted[static_cast<std::size_t>((z * 5 + y) * 8 + x)];
          const T want = x < 2 ? T(0) : model[static_cast<std::size_t>((z * 5 + y) * 6 + x - 2)];
          ASSERT_EQ(got, want) << x << "," << y << "," << z;
        }
  }
}

TEST(ModelResampling, IdentityReproducesAndIntegerShiftMovesEveryType) {
  identityAndShift<std::uint8_t>();
  identityAndShift<std::int16_t>();
  identityAndShift<std::uint16_t>();
  identityAndShift<std::int32_t>();
  identityAndShift<float>();
  identityAndShift<double>();
}

TEST(ModelResampling, OutsideIsZeroAndTheBoundaryIsInside) {
  const WbVec3i dims(2, 2, 2);
  const std::vector<float> model(8, 5.0f);
  const ResampleModel m{WbTypedPointer(const_cast<float*>(model.data()), WbPrimType::Float), dims,
                        WbBox3f(0.f, 1.f, 0.f, 1.f, 0.f, 1.f), WbVec3f(1.f, 1.f, 1.f)};
  // The output grid runs from -1 to 2 on every axis: only 0 and 1 are inside.
  const WbBox3i box(-1, 2, -1, 2, -1, 2);
  std::vector<float> out(boxVoxelCount(box), -1.0f);
  ASSERT_TRUE(resampleModel(out.data(), box, m, WbMat4<float>(), 1));
  for (int z = 0; z < 4; ++z)
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        const bool inside = x >= 1 && x <= 2 && y >= 1 && y <= 2 && z >= 1 && z <= 2;
        EXPECT_EQ(out[static_cast<std::size_t>((z * 4 + y) * 4 + x)], inside ? 5.0f : 0.0f);
      }
  // A type the resampler does not serve writes nothing.
  const ResampleModel bad{WbTypedPointer(const_cast<float*>(model.data()), WbPrimType::Uint32), dims, m.box,
                          m.voxelSize};
  std::vector<float> untouched(boxVoxelCount(box), -1.0f);
  EXPECT_FALSE(resampleModel(untouched.data(), box, bad, WbMat4<float>(), 1));
  EXPECT_EQ(untouched, std::vector<float>(untouched.size(), -1.0f));
}

TEST(ModelResampling, TrilinearStagesTruncateForIntegerTypes) {
  const WbVec3i dims(2, 2, 2);
  const std::uint8_t bytes[8] = {10, 10, 10, 10, 11, 11, 11, 11};
  EXPECT_EQ(interpolateTrilinear(bytes, dims, WbVec3f(0.f, 0.f, 0.5f)), 10.0f);
  const float floats[8] = {10, 10, 10, 10, 11, 11, 11, 11};
  EXPECT_EQ(interpolateTrilinear(floats, dims, WbVec3f(0.f, 0.f, 0.5f)), 10.5f);
  // Beyond the far edge, or below 0 by rounding, the edge voxel repeats.
  EXPECT_EQ(interpolateTrilinear(floats, dims, WbVec3f(0.f, 0.f, 1.0f)), 11.0f);
  EXPECT_EQ(interpolateTrilinear(floats, dims, WbVec3f(0.f, 0.f, 1.3f)), 11.0f);
  EXPECT_EQ(interpolateTrilinear(floats, dims, WbVec3f(0.f, 0.f, -1e-7f)), 10.0f);
  const double doubles[8] = {0, 1, 0, 1, 0, 1, 0, 1};
  EXPECT_FLOAT_EQ(interpolateTrilinear(doubles, dims, WbVec3f(0.25f, 0.5f, 0.5f)), 0.25f);
  // 32-bit values pass through single precision.
  const std::int32_t big[8] = {16777217, 16777217, 16777217, 16777217, 16777217, 16777217, 16777217, 16777217};
  EXPECT_EQ(interpolateTrilinear(big, dims, WbVec3f(0.f, 0.f, 0.f)), 16777216.0f);
}

TEST(ModelResampling, EncompassingBoxRoundsOutwardOnTheReferenceGrid) {
  const WbBox3f reference(-0.3f, 10.2f, 0.f, 4.f, 1.1f, 3.9f);
  const WbVec3f voxel(0.5f, 1.f, 2.f);
  // A model well inside: the reference box rounded outwards.
  const WbBox3f inner(1.f, 2.f, 1.f, 2.f, 2.f, 3.f);
  EXPECT_EQ(encompassingBox(reference, voxel, inner, WbMat4<float>()), WbBox3i(-1, 21, 0, 4, 0, 2));
  // A model carried beyond it widens the box; a turn by 90 degrees about z
  // maps (x, y) to (-y, x).
  WbMat4<float> turn(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  const WbBoundingBox mapped = transformedModelBox(WbBox3f(0.f, 2.f, 0.f, 6.f, 0.f, 1.f), turn);
  EXPECT_FLOAT_EQ(mapped.min(0), -6.f);
  EXPECT_FLOAT_EQ(mapped.max(0), 0.f);
  EXPECT_FLOAT_EQ(mapped.max(1), 2.f);
  EXPECT_EQ(encompassingBox(reference, voxel, WbBox3f(0.f, 2.f, 0.f, 6.f, 0.f, 1.f), turn),
            WbBox3i(-12, 21, 0, 4, 0, 2));
}

TEST(ModelResampling, EncompassingBoxBeyondTheIntRangeIsRefused) {
  const WbBox3f box(0.f, 31.f, 0.f, 31.f, 0.f, 31.f);
  const WbVec3f voxel(1.f, 1.f, 1.f);
  auto shifted = [](float t) { return translation(t, 0.f, 0.f); };
  WbMat4<float> spread;  // the model 1e8 times larger, from -1.5e9 to 1.6e9 mm along x
  spread[0][0] = 1e8f;
  spread[3][0] = -1.5e9f;
  struct Case {
    const char* name;
    WbMat4<float> placement;
    bool held;
  };
  const Case cases[] = {
      {"just inside", shifted(2.0e9f), true},
      {"beyond the top", shifted(3.0e9f), false},
      {"beyond the bottom", shifted(-3.0e9f), false},
      {"bounds inside, extent not", spread, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<WbBox3i> out = encompassingBox(box, voxel, box, c.placement);
    ASSERT_EQ(out.has_value(), c.held);
    if (c.held) {
      EXPECT_EQ(*out, WbBox3i(0, 2000000000, 0, 31, 0, 31));
    }
  }
}

TEST(ModelResampling, GridUsesTheModelVoxelSize) {
  // Model voxels twice the box unit: box index k lands at 2k mm.
  const WbVec3i dims(3, 2, 2);
  const std::vector<float> model = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2};
  const ResampleModel m{WbTypedPointer(const_cast<float*>(model.data()), WbPrimType::Float), dims,
                        WbBox3f(0.f, 4.f, 0.f, 2.f, 0.f, 2.f), WbVec3f(2.f, 2.f, 2.f)};
  const WbBox3i box(0, 4, 0, 1, 0, 1);  // x from 0 to 8 mm in steps of 2
  std::vector<float> out(boxVoxelCount(box));
  ASSERT_TRUE(resampleModel(out.data(), box, m, WbMat4<float>(), 1));
  EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 5), (std::vector<float>{0, 1, 2, 0, 0}));
}

// The caller's count is obeyed: while the resampling runs, the process never
// has more than count - 1 threads beyond its own, none is left when it
// returns, and the voxels are the same whatever the count.
TEST(ModelResampling, RunsOnTheCallersThreadCountAndLeavesNoThread) {
  const WbVec3i dims(40, 36, 48);
  std::vector<float> model(static_cast<std::size_t>(dims[0] * dims[1] * dims[2]));
  for (std::size_t i = 0; i < model.size(); ++i) model[i] = std::sin(0.01f * static_cast<float>(i));
  const ResampleModel m{WbTypedPointer(model.data(), WbPrimType::Float), dims, WbBox3f(0.f, 39.f, 0.f, 35.f, 0.f, 47.f),
                        WbVec3f(1.f, 1.f, 1.f)};
  WbMat4<float> rotation, shift;
  rotation.setRotate(WbRot<float>(WbVec3f(0.3f, 1.f, 0.2f), 0.4f));
  shift.setTranslate(WbVec3f(3.f, -2.f, 5.f));
  const WbMat4<float> turn = rotation * shift;
  const WbBox3i box = *encompassingBox(m.box, m.voxelSize, m.box, turn);

  zvtest::ThreadWatch watch;
  std::vector<float> one;
  for (int threads : {1, 2, 3}) {
    SCOPED_TRACE(threads);
    const int before = watch.restart();
    std::vector<float> out(boxVoxelCount(box));
    for (int repeat = 0; repeat < 4; ++repeat) ASSERT_TRUE(resampleModel(out.data(), box, m, turn, threads));
    EXPECT_LE(watch.most(), before + threads - 1);
    EXPECT_EQ(zvtest::threadsOfThisProcess(), before);
    if (threads == 1) one = out;
    EXPECT_EQ(out, one);
  }
}

}  // namespace
