// Value ranges of typed voxels.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "wblib/WbRawData.h"

TEST(GetRange, EveryTypeAsFloats) {
  std::uint8_t u8[] = {7, 255, 0, 9};
  std::int8_t s8[] = {-128, 5, 127};
  std::int16_t s16[] = {-300, 4095, 12};
  std::uint16_t u16[] = {65535, 1, 2};
  std::int32_t s32[] = {-2000000, 3, 7};
  std::uint32_t u32[] = {4294967295u, 10};
  float f[] = {0.5f, -0.25f, std::numeric_limits<float>::quiet_NaN(), 2.0f};
  double d[] = {1e300, -3.0};
  struct Case {
    WbTypedPointer data;
    int count;
    float min, max;
  };
  const float lowest = std::numeric_limits<float>::lowest();
  const Case cases[] = {
      {{u8, WbPrimType::Uint8}, 4, 0, 255},
      {{s8, WbPrimType::Int8}, 3, -128, 127},
      {{s16, WbPrimType::Int16}, 3, -300, 4095},
      {{u16, WbPrimType::Uint16}, 3, 1, 65535},
      {{s32, WbPrimType::Int32}, 3, -2000000, 7},
      {{u32, WbPrimType::Uint32}, 2, 10, 4294967295.0f},
      {{f, WbPrimType::Float}, 4, -0.25f, 2.0f},  // NaN left out
      {{d, WbPrimType::Double}, 2, -3.0f, std::numeric_limits<float>::infinity()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data.type().code());
    float mn = 1, mx = 1;
    EXPECT_TRUE(WbRawData::getRange(c.data, c.count, mn, mx, false, lowest));
    EXPECT_EQ(mn, c.min);
    EXPECT_EQ(mx, c.max);
  }
}

TEST(GetRange, ExclusionAndRefusals) {
  std::int16_t v[] = {-1000, -1000, 5, 40};
  float mn, mx;
  EXPECT_TRUE(WbRawData::getRange({v, WbPrimType::Int16}, 4, mn, mx, true, -1000.0f));
  EXPECT_EQ(mn, 5.0f);
  EXPECT_EQ(mx, 40.0f);

  float nan = std::numeric_limits<float>::quiet_NaN();
  mn = mx = 9;
  EXPECT_FALSE(WbRawData::getRange({&nan, WbPrimType::Float}, 1, mn, mx, false, 0));
  EXPECT_EQ(mn, 0.0f);
  EXPECT_EQ(mx, 0.0f);
  EXPECT_FALSE(WbRawData::getRange({v, WbPrimType::Int16}, 0, mn, mx, false, 0));
  EXPECT_FALSE(WbRawData::getRange({nullptr, WbPrimType::Int16}, 4, mn, mx, false, 0));
  EXPECT_FALSE(WbRawData::getRange({v, WbPrimType(5)}, 4, mn, mx, false, 0));
  EXPECT_FALSE(WbRawData::getRange({v, WbPrimType::Int16}, -1, mn, mx, false, 0));
}
