// The layout decisions of the scalar transfers, as tables.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <vtkType.h>

#include "scalar_layout.h"

namespace {

using zv::vtkbridge::JavaArrayKind;

TEST(ScalarLayout, JavaArrayByScalarTypeAndComponents) {
  const int64_t voxels = 6;
  const struct {
    int type;
    int components;
    JavaArrayKind kind;
    int64_t sourceBytes;
    bool packRgb;
  } cases[] = {
      {VTK_DOUBLE, 1, JavaArrayKind::Double, 48, false},
      {VTK_DOUBLE, 3, JavaArrayKind::Double, 48, false},  // the first 6 values, not one per voxel
      {VTK_SHORT, 1, JavaArrayKind::Short, 12, false},
      {VTK_UNSIGNED_SHORT, 2, JavaArrayKind::Short, 12, false},
      {VTK_CHAR, 1, JavaArrayKind::Byte, 6, false},
      {VTK_UNSIGNED_CHAR, 1, JavaArrayKind::Byte, 6, false},
      {VTK_UNSIGNED_CHAR, 3, JavaArrayKind::Int, 18, true},
      {VTK_CHAR, 3, JavaArrayKind::Int, 18, true},
      {VTK_UNSIGNED_CHAR, 2, JavaArrayKind::None, 0, false},
      {VTK_UNSIGNED_CHAR, 4, JavaArrayKind::None, 0, false},
      {VTK_FLOAT, 1, JavaArrayKind::Float, 24, false},
      {VTK_INT, 1, JavaArrayKind::Int, 24, false},
      {VTK_UNSIGNED_INT, 1, JavaArrayKind::None, 0, false},
      {VTK_SIGNED_CHAR, 1, JavaArrayKind::None, 0, false},
      {VTK_LONG_LONG, 1, JavaArrayKind::None, 0, false},
      {VTK_INT, 0, JavaArrayKind::None, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << ", components " << c.components);
    const auto plan = zv::vtkbridge::planScalarExport(c.type, c.components, voxels);
    EXPECT_EQ(c.kind, plan.kind);
    EXPECT_EQ(c.kind == JavaArrayKind::None ? 0 : voxels, plan.elements);
    EXPECT_EQ(c.sourceBytes, plan.sourceBytes);
    EXPECT_EQ(c.packRgb, plan.packRgb);
  }
}

TEST(ScalarLayout, RgbPacksThreeBytesInMemoryOrder) {
  const std::vector<uint8_t> rgb = {10, 20, 30, 255, 0, 128, 0, 0, 0, 1, 2, 3};
  std::vector<int32_t> packed(4, -1);
  zv::vtkbridge::packRgb(rgb.data(), 4, packed.data());
  for (size_t i = 0; i < 4; ++i) {
    uint8_t bytes[4];
    std::memcpy(bytes, &packed[i], 4);
    EXPECT_EQ(rgb[3 * i], bytes[0]);
    EXPECT_EQ(rgb[3 * i + 1], bytes[1]);
    EXPECT_EQ(rgb[3 * i + 2], bytes[2]);
    EXPECT_EQ(0, bytes[3]);
  }
  if (packed[0] == (10 | 20 << 8 | 30 << 16)) {
    SUCCEED() << "little-endian";
  } else {
    EXPECT_EQ(10 << 24 | 20 << 16 | 30 << 8, packed[0]);
  }
}

TEST(ScalarLayout, ExtentValueCount) {
  const struct {
    int extent[6];
    int components;
    int64_t count;
  } cases[] = {
      {{0, 511, 0, 511, 0, 0}, 1, 262144},
      {{0, 3, 0, 2, 0, 1}, 3, 72},
      {{-2, 2, 5, 5, 7, 8}, 1, 10},
      {{0, 0, 0, 0, 0, 0}, 1, 1},
      {{1, 0, 0, 0, 0, 0}, 1, -1},
      {{0, 3, 0, -1, 0, 0}, 1, -1},
      {{0, 3, 0, 3, 0, 3}, 0, -1},
      {{INT_MIN, INT_MAX, INT_MIN, INT_MAX, INT_MIN, INT_MAX}, 2, std::numeric_limits<int64_t>::max()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.extent[0] << ".." << c.extent[1] << " x " << c.components);
    EXPECT_EQ(c.count, zv::vtkbridge::extentValueCount(c.extent, c.components));
  }
}

}  // namespace
