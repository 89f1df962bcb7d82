// The volume descriptor and the volume slot: voxel sizes, the ROI check
// and its texts, the other refusals, cropping, downsampling and what the
// slot holds after each call.
#include <gtest/gtest.h>

#include <limits>

#include "volmerge/VolumeSlot.h"
#include "volumes.h"

namespace {

TEST(TypedData, DerivesVoxelSizeAndWorldBoxFromTheBox) {
  Volume v(WbPrimType::Int16, WbVec3i(21, 1, 5), WbBox3f(-10, 0, 2, 3, 0, 2));
  v.fill([](std::int64_t i) { return double(i) - 50; });
  auto d = v.descriptor();
  EXPECT_EQ(d->voxelSize, WbVec3f(0.5f, 1.0f, 0.5f));  // one voxel along y: divisor 1
  EXPECT_EQ(d->worldBox, WbBox3f(-10, 0, 2, 3, 0, 2));
  EXPECT_EQ(d->transform, WbMat4<float>());
  EXPECT_EQ(d->boundingBox.numDims(), 3);
  EXPECT_EQ(d->boundingBox.min(3), 1.0f);
  EXPECT_EQ(d->boundingBox.max(3), -1.0f);
  float lo, hi;
  d->getRange(lo, hi);
  EXPECT_EQ(lo, -50.0f);
  EXPECT_EQ(hi, 54.0f);
  WbMat4<float> m;
  m.setTranslate(WbVec3f(1, 2, 3));
  d->setTransform(m);
  WbMat4<float> inv;
  d->getInverseTransform(inv);
  EXPECT_EQ(inv[3][0], -1.0f);
  EXPECT_EQ(inv[3][2], -3.0f);
}

TEST(CheckRoi, RefusesRoisOutsideTheVolumeOrThinnerThanTwoVoxels) {
  const QString outside = "[setModel] Roi must be part of the whole volume\n";
  const QString inconsistent = "[setModel] Inconsistent ROI definition. Please, check WbBox3i documentation\n";
  struct {
    WbBox3i roi;
    WbVec3i dims;
    QString error;  // empty: accepted
  } cases[] = {
      {WbBox3i(0, 9, 0, 7, 0, 5), WbVec3i(10, 8, 6), ""},
      {WbBox3i(2, 3, 6, 7, 0, 1), WbVec3i(10, 8, 6), ""},
      {WbBox3i(0, 10, 0, 7, 0, 5), WbVec3i(10, 8, 6), outside},
      {WbBox3i(0, 9, -1, 7, 0, 5), WbVec3i(10, 8, 6), outside},
      {WbBox3i(0, 9, 0, 7, 0, 6), WbVec3i(10, 8, 6), outside},
      {WbBox3i(5, 3, 0, 7, 0, 5), WbVec3i(10, 8, 6), inconsistent},
      {WbBox3i(0, 9, 4, 4, 0, 5), WbVec3i(10, 8, 6), inconsistent},
      {WbBox3i(0, 9, 0, 0, 0, 5), WbVec3i(10, 1, 6), inconsistent},  // a one-voxel axis can never be set
      {WbBox3i(0, 9, 0, 7, 1, std::numeric_limits<int>::min()), WbVec3i(10, 8, 6), inconsistent},  // no wrap-around
  };
  for (const auto& c : cases) {
    WbString error = "before";
    const bool ok = checkRoi(c.roi, c.dims, "setModel", error);
    EXPECT_EQ(ok, c.error.isEmpty());
    EXPECT_EQ(error, c.error.isEmpty() ? QString("before") : c.error);
  }
}

TEST(DownsamplingDivisor, MapsTheFourCodes) {
  EXPECT_EQ(downsamplingDivisor(0), 1);
  EXPECT_EQ(downsamplingDivisor(1), 2);
  EXPECT_EQ(downsamplingDivisor(2), 4);
  EXPECT_EQ(downsamplingDivisor(3), 8);
  EXPECT_EQ(downsamplingDivisor(4), 0);
  EXPECT_EQ(downsamplingDivisor(-1), 0);
}

class Slot : public ::testing::Test {
protected:
  Slot() : volume(WbPrimType::Int16, WbVec3i(21, 6, 4), WbBox3f(-10, 0, 0, 5, 0, 3)) {
    volume.fill([](std::int64_t i) { return double(i); });
  }
  WbBox3i whole() const { return WbBox3i(0, 20, 0, 5, 0, 3); }
  bool set(const WbBox3i& roi, int divisor = 1, WbPrimType type = WbPrimType::Int16,
           const WbBox3f& box = WbBox3f(-10, 0, 0, 5, 0, 3), void* data = nullptr) {
    return slot.set("setReference", volume.dims(), box, roi, data ? data : volume.data(), type, divisor, 2, error);
  }
  Volume volume;
  VolumeSlot slot;
  WbString error;
};

TEST_F(Slot, WrapsTheWholeVolumeWithoutACopy) {
  ASSERT_TRUE(set(whole()));
  EXPECT_FALSE(slot.hasCopy());
  EXPECT_EQ(slot.working(), slot.input());
  EXPECT_EQ(slot.input()->data.pointer(), volume.data());
  EXPECT_TRUE(error.isEmpty());
}

TEST_F(Slot, CropsToTheRoiWithItsWorldBox) {
  ASSERT_TRUE(set(WbBox3i(2, 9, 1, 4, 1, 3)));
  ASSERT_TRUE(slot.hasCopy());
  const TypedData& w = *slot.working();
  EXPECT_EQ(w.dims, WbVec3i(8, 4, 3));
  EXPECT_EQ(w.worldBox, WbBox3f(-9, -5.5f, 1, 4, 1, 3));
  EXPECT_EQ(w.voxelSize, slot.input()->voxelSize);
  const auto* v = static_cast<const std::int16_t*>(w.data.pointer());
  for (int z = 0; z < 3; ++z)
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x)
        ASSERT_EQ(v[(z * 4 + y) * 8 + x], volume.at(((z + 1) * 6 + y + 1) * 21 + x + 2)) << x << y << z;
}

TEST_F(Slot, DownsamplesToAtLeastFiftyVoxelsPerAxis) {
  struct {
    int n, divisor, expected;
  } cases[] = {{60, 2, 50}, {101, 2, 51}, {20, 8, 50}, {400, 8, 50}, {120, 2, 60}};
  for (const auto& c : cases) {
    Volume v(WbPrimType::Uint8, WbVec3i(c.n, 3, 2), WbBox3f(0, 10, 0, 1, 0, 1));
    v.fill([](std::int64_t i) { return double(i % 200); });
    ASSERT_TRUE(slot.set("setModel", v.dims(), v.box(), WbBox3i(0, c.n - 1, 0, 2, 0, 1), v.data(), v.type(), c.divisor,
                         2, error));
    EXPECT_EQ(slot.working()->dims, WbVec3i(c.expected, 50, 50)) << c.n << " / " << c.divisor;
    EXPECT_EQ(slot.working()->worldBox, v.box());
  }
}

TEST_F(Slot, DownsamplingByOneIsNoCopy) {
  ASSERT_TRUE(set(whole()));
  error = "untouched";
  EXPECT_FALSE(VolumeSlot::downsampleVolume(*slot.input(), 1, 1, 1, 2, error));
  EXPECT_EQ(error, "untouched");
  EXPECT_FALSE(VolumeSlot::downsampleVolume(*slot.input(), 2, 0, 2, 2, error));
  EXPECT_TRUE(error.startsWith("downsampleVolume(): factors 2, 0, 2")) << error.toStdString();
}

TEST_F(Slot, CropsThenDownsamplesAndKeepsOnlyTheLastCopy) {
  ASSERT_TRUE(set(WbBox3i(2, 9, 1, 4, 1, 3), 2));
  EXPECT_EQ(slot.working()->dims, WbVec3i(50, 50, 50));
  EXPECT_EQ(slot.working()->worldBox, WbBox3f(-9, -5.5f, 1, 4, 1, 3));
  EXPECT_EQ(slot.working()->transform, WbMat4<float>());
  EXPECT_EQ(slot.input()->transform, WbMat4<float>());
}

TEST_F(Slot, RefusesBadVolumesWithAMessageAndHoldsNothing) {
  struct {
    const char* what;
    WbBox3i roi;
    int divisor;
    WbPrimType type;
    WbBox3f box;
    bool nullData;
    const char* message;
  } cases[] = {
      {"roi", WbBox3i(0, 21, 0, 5, 0, 3), 1, WbPrimType::Int16, WbBox3f(-10, 0, 0, 5, 0, 3), false,
       "[setReference] Roi must be part of the whole volume\n"},
      {"uint32", WbBox3i(0, 20, 0, 5, 0, 3), 1, WbPrimType::Uint32, WbBox3f(-10, 0, 0, 5, 0, 3), false,
       "setReference(): unsupported voxel type 8"},
      {"int8", WbBox3i(0, 20, 0, 5, 0, 3), 1, WbPrimType::Int8, WbBox3f(-10, 0, 0, 5, 0, 3), false,
       "setReference(): unsupported voxel type 9"},
      {"unknown code", WbBox3i(0, 20, 0, 5, 0, 3), 1, WbPrimType(5), WbBox3f(-10, 0, 0, 5, 0, 3), false,
       "setReference(): unsupported voxel type 5"},
      {"flat box", WbBox3i(0, 20, 0, 5, 0, 3), 1, WbPrimType::Int16, WbBox3f(-10, 0, 2, 2, 0, 3), false,
       "setReference(): the box must have a positive, finite extent on every axis (y from 2 to 2)"},
      {"inverted box", WbBox3i(0, 20, 0, 5, 0, 3), 1, WbPrimType::Int16, WbBox3f(-10, 0, 0, 5, 3, 0), false,
       "setReference(): the box must have a positive, finite extent on every axis (z from 3 to 0)"},
      {"box not a number", WbBox3i(0, 20, 0, 5, 0, 3), 1, WbPrimType::Int16,
       WbBox3f(std::numeric_limits<float>::quiet_NaN(), 0, 0, 5, 0, 3), false,
       "setReference(): the box must have a positive, finite extent on every axis (x from nan to 0)"},
      {"no data", WbBox3i(0, 20, 0, 5, 0, 3), 1, WbPrimType::Int16, WbBox3f(-10, 0, 0, 5, 0, 3), true,
       "setReference(): no voxel data"},
      {"factor", WbBox3i(0, 20, 0, 5, 0, 3), 3, WbPrimType::Int16, WbBox3f(-10, 0, 0, 5, 0, 3), false,
       "setReference(): unknown downsampling factor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(set(whole()));  // something held before
    error.clear();
    EXPECT_FALSE(slot.set("setReference", volume.dims(), c.box, c.roi, c.nullData ? nullptr : volume.data(), c.type,
                          c.divisor, 2, error));
    EXPECT_TRUE(error.startsWith(c.message)) << error.toStdString();
    EXPECT_FALSE(slot.isHeld());
    EXPECT_EQ(slot.input(), nullptr);
    EXPECT_EQ(slot.working(), nullptr);
  }
}

TEST_F(Slot, RefusesAVolumeTooLargeToAddress) {
  const int big = std::numeric_limits<int>::max();
  EXPECT_FALSE(slot.set("setModel", WbVec3i(big, big, big), WbBox3f(0, 1, 0, 1, 0, 1),
                        WbBox3i(0, big - 1, 0, big - 1, 0, big - 1), volume.data(), WbPrimType::Double, 1, 1, error));
  EXPECT_TRUE(error.startsWith("setModel(): a volume of")) << error.toStdString();
}

}  // namespace
