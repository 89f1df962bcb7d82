// The voxel-type list: each code visits its own element type, unknown codes
// are refused with a message, pairs visit every combination once.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "wblib/WbVoxelTypes.h"

static_assert(std::is_same_v<WbVoxelTypeOf<WbPrimType::Uint16>::type, std::uint16_t>);
static_assert(wbPrimTypeOf<std::int8_t>() == WbPrimType::Int8);
static_assert(WbAllVoxelTypes::size == 8 && WbRegistrationVoxelTypes::size == 6);

TEST(WbVoxelTypes, EachCodeVisitsItsElementType) {
  // Independent table: code, element type as typeid, bytes, signed, integer.
  struct Case {
    int code;
    const std::type_info& type;
    std::size_t bytes;
    bool isSigned;
  };
  const Case cases[] = {{0, typeid(std::uint8_t), 1, false},  {1, typeid(std::int16_t), 2, true},
                        {2, typeid(std::int32_t), 4, true},   {3, typeid(float), 4, true},
                        {4, typeid(double), 8, true},         {7, typeid(std::uint16_t), 2, false},
                        {8, typeid(std::uint32_t), 4, false}, {9, typeid(std::int8_t), 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    int calls = 0;
    WbString error;
    const bool known = wbVisitVoxelType(
        WbPrimType(c.code),
        [&](auto voxel) {
          using T = typename decltype(voxel)::type;
          ++calls;
          EXPECT_EQ(typeid(T), c.type);
          EXPECT_EQ(sizeof(T), c.bytes);
          EXPECT_EQ(std::numeric_limits<T>::is_signed, c.isSigned);
          EXPECT_EQ(int(decltype(voxel)::code), c.code);
          EXPECT_EQ(int(wbPrimTypeOf<T>()), c.code);
        },
        &error);
    EXPECT_TRUE(known);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(WbPrimType(c.code).size(), c.bytes);
  }
}

TEST(WbVoxelTypes, UnknownCodesAreRefusedWithAMessage) {
  for (int code : {5, 6, 10, -1, 255}) {
    SCOPED_TRACE(code);
    int calls = 0;
    WbString error;
    EXPECT_FALSE(wbVisitVoxelType(
        WbPrimType(code), [&](auto) { ++calls; }, &error));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(error, QStringLiteral("unsupported voxel type %1").arg(code));
    EXPECT_EQ(wbVoxelTypeIndex(WbPrimType(code)), -1);
    EXPECT_FALSE(wbVisitVoxelType(WbPrimType(code), [&](auto) { ++calls; }));  // no error text asked
  }
  // The registration's list leaves out two known types.
  WbString error;
  EXPECT_FALSE(wbVisitVoxelType<WbRegistrationVoxelTypes>(
      WbPrimType::Uint32, [](auto) {}, &error));
  EXPECT_EQ(error, QStringLiteral("unsupported voxel type 8"));
}

TEST(WbVoxelTypes, PairsVisitEveryCombinationInListOrder) {
  const int order[] = {0, 1, 7, 2, 3, 4};  // the registration's dispatch order
  std::set<std::pair<std::size_t, std::size_t>> seen;
  for (int r = 0; r < 6; ++r)
    for (int m = 0; m < 6; ++m) {
      EXPECT_EQ(wbVoxelTypeIndex<WbRegistrationVoxelTypes>(WbPrimType(order[r])), r);
      int calls = 0;
      EXPECT_TRUE(wbVisitVoxelTypePair<
                  WbRegistrationVoxelTypes>(WbPrimType(order[r]), WbPrimType(order[m]), [&](auto a, auto b) {
        ++calls;
        EXPECT_EQ(int(decltype(a)::code), order[r]);
        EXPECT_EQ(int(decltype(b)::code), order[m]);
        seen.insert({typeid(typename decltype(a)::type).hash_code(), typeid(typename decltype(b)::type).hash_code()});
      }));
      EXPECT_EQ(calls, 1);
    }
  EXPECT_EQ(seen.size(), 36u);

  // Either side unlisted: nothing is called and the unlisted code is named.
  const std::pair<int, int> refused[] = {{8, 0}, {0, 9}, {5, 4}, {3, 6}};
  for (const auto& p : refused) {
    int calls = 0;
    WbString error;
    EXPECT_FALSE(wbVisitVoxelTypePair<WbRegistrationVoxelTypes>(
        WbPrimType(p.first), WbPrimType(p.second), [&](auto, auto) { ++calls; }, &error));
    EXPECT_EQ(calls, 0);
    const int bad = wbVoxelTypeIndex<WbRegistrationVoxelTypes>(WbPrimType(p.first)) < 0 ? p.first : p.second;
    EXPECT_EQ(error, QStringLiteral("unsupported voxel type %1").arg(bad));
  }
  // All eight known types pair up as well.
  int calls = 0;
  EXPECT_TRUE(wbVisitVoxelTypePair(WbPrimType::Int8, WbPrimType::Uint32, [&](auto a, auto b) {
    ++calls;
    EXPECT_TRUE((std::is_same_v<typename decltype(a)::type, std::int8_t>));
    EXPECT_TRUE((std::is_same_v<typename decltype(b)::type, std::uint32_t>));
  }));
  EXPECT_EQ(calls, 1);
}
