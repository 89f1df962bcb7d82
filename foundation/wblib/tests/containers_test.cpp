// Value types and containers: voxel type codes, growable arrays, boxes,
// allocation, stopwatch.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <limits>
#include <optional>
#include <thread>

#include "wblib/WbBox.h"
#include "wblib/WbCPU.h"
#include "wblib/WbDArray.h"
#include "wblib/WbMemory.h"
#include "wblib/WbPrimType.h"
#include "wblib/WbWatch.h"
#include "zv_thread_faults.h"

// Codes 5 and -1 stand for unknown types: their size is 0, and validity must agree with a nonzero
// size.
TEST(WbPrimType, CodesSizesAndIntegers) {
  struct Case {
    int code;
    std::size_t size;
    bool integer;
  };
  const Case cases[] = {{0, 1, true}, {1, 2, true}, {2, 4, true}, {3, 4, false}, {4, 8, false},
                        {7, 2, true}, {8, 4, true}, {9, 1, true}, {5, 0, false}, {-1, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    WbPrimType t(c.code);
    EXPECT_EQ(t.size(), c.size);
    EXPECT_EQ(t.isInteger(), c.integer);
    EXPECT_EQ(t.isValid(), c.size != 0);
  }
  EXPECT_EQ(WbPrimType(WbPrimType::Uint16).code(), 7);
  EXPECT_TRUE(WbPrimType::Float == WbPrimType(3));
}

TEST(WbDArray, ResizeKeepsOldElementsAndZeroesNewOnes) {
  WbDArray<int> a;
  for (int i = 0; i < 5; ++i) a.append(i + 1);
  a.resize(8);
  ASSERT_EQ(a.size(), 8);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a[i], i + 1);
  for (int i = 5; i < 8; ++i) EXPECT_EQ(a[i], 0);
  a.resize(2);
  EXPECT_EQ(a.size(), 2);
  EXPECT_EQ(a[1], 2);
  // A refused resize throws and must leave the array at its 2 elements.
  EXPECT_THROW(a.resize(-1), std::length_error);
  EXPECT_EQ(a.size(), 2);
}

// A full array grows by half its capacity, rounded down, but by at least one: 1 to 2, then 4 to 6,
// 6 to 9 and 9 to 13. The repeated numbers are appends that still found room.
TEST(WbDArray, CapacityGrowsByHalf) {
  WbDArray<double> a;
  int expected[] = {1, 2, 3, 4, 6, 6, 9, 9, 9, 13};
  for (int i = 0; i < 10; ++i) {
    a.append(i);
    EXPECT_EQ(a.capacity(), expected[i]) << "after " << i + 1 << " appends";
  }
  // Appending an element of the array itself while it grows.
  while (a.size() < a.capacity()) a.append(1.0);
  // The array is full at 13, so this append must grow it by 6 to 19 while its argument lies in the
  // old storage. The elements just added are 1.0 and a[0] is 0.0, so the last check tells whether
  // the right value arrived.
  a.append(a[0]);
  EXPECT_EQ(a.capacity(), 19);
  EXPECT_EQ(a.last(), 0.0);
}

// Writing to an inner array of the copy, or appending to the copy, must not show in the source.
// perThread[1][2] therefore stays at 1 + 0.5.
TEST(WbDArray, CopiesAreDeepAlsoForNestedArrays) {
  WbDArray<WbDVector<double>> perThread(3);
  for (int t = 0; t < 3; ++t) perThread[t] = WbDVector<double>(4, t + 0.5);
  WbDArray<WbDVector<double>> copy(perThread);
  copy[1][2] = 99.0;
  copy.append(WbDVector<double>(2, 7.0));
  EXPECT_EQ(perThread[1][2], 1.5);
  EXPECT_EQ(perThread.size(), 3);
  EXPECT_NE(copy[0].data(), perThread[0].data());

  WbDArray<WbDVector<double>> assigned;
  assigned = copy;
  EXPECT_TRUE(assigned == copy);
  // Taking the last element shortens only the assigned array, from 4 to 3; the array it was
  // assigned from keeps its 4.
  WbDVector<double> last = assigned.takeLast();
  EXPECT_EQ(last.size(), 2);
  EXPECT_EQ(assigned.size(), 3);
  EXPECT_EQ(copy.size(), 4);
}

TEST(WbBoxes, DefaultsAndBoundingBoxFromBox) {
  WbBoundingBox empty;
  EXPECT_EQ(empty.numDims(), 3);
  // Values come in pairs of minimum and maximum, and an unset pair holds 1 and -1, a minimum above
  // its maximum.
  for (int i = 0; i < WbBoundingBox::MaxValues; i += 2) {
    EXPECT_EQ(empty[i], 1.0f);
    EXPECT_EQ(empty[i + 1], -1.0f);
  }
  // The box's three pairs fill values 0 to 5, and the pair at 6 and 7 stays unset. The extent is
  // the plain difference, 5 - (-10) = 15, with no voxel added.
  WbBoundingBox b(WbBox3f(-10, 5, 0, 2, 1, 31));
  EXPECT_EQ(b.min(0), -10.0f);
  EXPECT_EQ(b.max(2), 31.0f);
  EXPECT_EQ(b.extent(0), 15.0f);
  EXPECT_EQ(b[6], 1.0f);
  EXPECT_EQ(b[7], -1.0f);
  EXPECT_EQ(b.box3f(), WbBox3f(-10, 5, 0, 2, 1, 31));

  // Default boxes are empty too, but with other values than the bounding box: the maximum lies
  // below a minimum of 0 in the float box, and is -1 in the integer box.
  WbBox3f f;
  EXPECT_EQ(f.min(1), 0.0f);
  EXPECT_EQ(f.max(1), -1e10f);
  WbBox3i i;
  EXPECT_EQ(i.max(2), -1);
}

// A request for zero bytes must give a pointer that is not null, so that callers can take null to
// mean failure.
TEST(WbMemory, ZeroSizeIsNotFailureAndReallocKeepsContent) {
  void* p = wbmalloc(0);
  EXPECT_NE(p, nullptr);
  wbfree(p);
  // The 4 bytes are the text and its terminator, so the string comparison after growing to 1 MiB
  // covers the whole old content.
  char* q = static_cast<char*>(wbmalloc(4));
  std::memcpy(q, "abc", 4);
  q = static_cast<char*>(wbrealloc(q, 1 << 20));
  ASSERT_NE(q, nullptr);
  EXPECT_STREQ(q, "abc");
  wbfree(q);
  wbfree(nullptr);
}

TEST(WbMemory, VolumeBytesOrTooLarge) {
  const int most = std::numeric_limits<int>::max();
  struct Case {
    WbVec3i dims;
    std::size_t voxelBytes;
    std::optional<std::size_t> bytes;
  };
  // (2^31 - 1)^2 * 2 lies just below 2^63; twice that does not fit.
  const std::size_t justBelow = std::size_t(most) * std::size_t(most) * 2;
  // A zero dimension gives 0 bytes even though the other factors multiply to about 2^65, beyond 64
  // bits. A negative dimension gives no value, just like a volume that is too large.
  const Case cases[] = {
      {WbVec3i(2, 3, 4), 2, 48},
      {WbVec3i(0, most, most), 8, 0},
      {WbVec3i(most, most, 2), 1, justBelow},
      {WbVec3i(most, most, 2), 2, std::nullopt},
      {WbVec3i(most, most, most), 1, std::nullopt},
      {WbVec3i(4, -1, 4), 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dims[0] << " x " << c.dims[1] << " x " << c.dims[2] << " x "
                                      << c.voxelBytes);
    EXPECT_EQ(wbVolumeBytes(c.dims, c.voxelBytes), c.bytes);
  }
}

TEST(WbWatchAndCPU, ElapsedSecondsAndThreadCount) {
  WbWatch w;
  // Stopping a watch that was never started reads exactly 0.
  EXPECT_EQ(w.stop(), 0.0f);
  w.start();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  float t = w.stop();
  // The lower bound sits a little under the 30 ms sleep to allow for clock rounding, and the upper
  // one is wide so that a busy machine does not fail the test.
  EXPECT_GE(t, 0.025f);
  EXPECT_LT(t, 5.0f);
  EXPECT_GE(WbCPU.getMaxThreadCount(), 1);
}

// The thread count is what this process may use (its CPU affinity, as under
// taskset), not the machine's.
TEST(WbWatchAndCPU, ThreadCountIsTheProcessorsThisProcessMayUse) {
  const int all = zvtest::cpusAllowed();
  EXPECT_EQ(WbCPU.getMaxThreadCount(), all);
  if (all < 2) GTEST_SKIP() << "one processor: nothing narrower to give";
  // The count was already asked for once before this limit, so a value remembered from that first
  // call would fail the last check.
  zvtest::CpuLimit limit(all - 1);
  ASSERT_EQ(limit.cpus(), all - 1);
  EXPECT_EQ(WbCPU.getMaxThreadCount(), all - 1);
}
