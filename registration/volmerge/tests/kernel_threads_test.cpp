// The kernels' threads: the worker team alone, and kernel results that do
// not depend on the thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "KernelTeam.h"
#include "MetricKernels.h"
#include "volumes.h"
#include "wbalignkit/WbRegCorrelationRatio.h"
#include "wbalignkit/WbRegNormMutualInformation.h"
#include "wblib/WbRot.h"
#include "zv_thread_faults.h"

namespace {

TEST(KernelTeam, RunsEveryChunkOnceAndTellsWhichSlotsTookPart) {
  KernelTeam team;
  for (int round = 0; round < 50; ++round)
    for (int threads : {1, 2, 3, 8, 16})
      for (int chunks : {0, 1, 2, 5, 100}) {
        SCOPED_TRACE(::testing::Message() << "threads " << threads << ", chunks " << chunks);
        std::vector<std::atomic<int>> runs(static_cast<std::size_t>(chunks));
        std::vector<std::atomic<int>> firsts(static_cast<std::size_t>(threads));
        std::vector<std::atomic<int>> taken(static_cast<std::size_t>(threads));
        std::atomic<int> badSlot{0};
        auto task = [&](int chunk, int slot, bool first) {
          if (slot < 0 || slot >= threads) {
            ++badSlot;
            return;
          }
          ++runs[static_cast<std::size_t>(chunk)];
          ++taken[static_cast<std::size_t>(slot)];
          if (first) ++firsts[static_cast<std::size_t>(slot)];
        };
        team.run(threads, chunks, task);
        ASSERT_EQ(badSlot.load(), 0);
        for (int c = 0; c < chunks; ++c) ASSERT_EQ(runs[static_cast<std::size_t>(c)].load(), 1) << "chunk " << c;
        // A run of no chunks still tells that no slot took part.
        for (int s = 0; s < threads && s < std::max(chunks, 1); ++s) {
          const bool took = taken[static_cast<std::size_t>(s)].load() > 0;
          ASSERT_EQ(team.slotUsed(s), took) << "slot " << s;
          ASSERT_EQ(firsts[static_cast<std::size_t>(s)].load(), took ? 1 : 0) << "slot " << s;
        }
      }
  EXPECT_LE(team.workers(), 15);
}

// Memory running out while the team starts its workers (the allocation
// right after a worker has started fails) leaves the team the workers it
// has: every chunk runs, on them and the caller.
TEST(KernelTeam, AnAllocationFailingWhileWorkersStartLeavesFewerWorkers) {
  for (int started : {1, 2}) {
    SCOPED_TRACE(started);
    KernelTeam team;
    std::vector<std::atomic<int>> runs(64);
    auto task = [&](int chunk, int, bool) { ++runs[static_cast<std::size_t>(chunk)]; };
    {
      zvtest::AllocationFailureAfterStarts fault(started);
      team.run(4, 64, task);
      EXPECT_TRUE(fault.thrown());
    }
    EXPECT_EQ(team.workers(), started);
    for (const auto& r : runs) ASSERT_EQ(r.load(), 1);
  }
}

// A reference of many chunks (two slices each) under a rotation that is
// not a short fraction, so that partial sums really differ in their last
// bits when they are added in another order.
TEST(ThreadCount, GivesTheSameBitsForBothMetrics) {
  const WbVec3i rd(128, 128, 21), md(100, 110, 30);
  Volume ref(WbPrimType::Int16, rd, unitBox(rd));
  Volume model(WbPrimType::Uint16, md, unitBox(md));
  ref.fill([](std::int64_t i) { return double((i * 7919) % 4001) - 2000; });
  model.fill([](std::int64_t i) { return double((i * 104729) % 3001); });
  ASSERT_GE(ChunkPlan(rd).chunks, 8);
  WbMat4<double> rot, shift;
  rot.setRotate(WbRot<double>(WbVec3d(0.3, -0.5, 1.0), 0.37));
  shift.setTranslate(WbVec3d(1.3, -0.7, 0.4));
  const KernelGrid g = makeGrid(ref, model, rot * shift);

  struct Result {
    std::int64_t crSamples, miSamples;
    double cr, meanA, meanB;
    std::vector<double> histogram;
  };
  auto run = [&](int threads) {
    KernelWorkspace ws;
    WbRegCorrelationRatio c(-2000, 2000, 100, 2900, 0.8f, 1.0);
    WbRegNormMutualInformation m(WbPrimType::Int16, WbPrimType::Uint16, -2000, 2000, 0, 3000, 256, 256, 0.8f, 1.0);
    c.reset();
    m.reset();
    EXPECT_TRUE(
        runMetricKernel(RegistrationMetric::CorrelationRatio, ref.pointer(), model.pointer(), g, &c, ws, threads));
    EXPECT_TRUE(
        runMetricKernel(RegistrationMetric::NormMutualInformation, ref.pointer(), model.pointer(), g, &m, ws, threads));
    Result r;
    r.crSamples = c.getSamples();
    r.miSamples = m.getSamples();
    r.cr = c.getResult();
    c.getLastMeanValues(r.meanA, r.meanB);
    r.histogram.assign(m.getHistogram()->data(), m.getHistogram()->data() + m.getHistogram()->size());
    return r;
  };
  const Result one = run(1);
  EXPECT_GT(one.crSamples, 10000);
  EXPECT_LT(one.crSamples, one.miSamples);
  for (int threads : {2, 3, 8}) {
    SCOPED_TRACE(threads);
    const Result r = run(threads);
    EXPECT_EQ(r.crSamples, one.crSamples);
    EXPECT_EQ(r.miSamples, one.miSamples);
    EXPECT_EQ(std::memcmp(&r.cr, &one.cr, sizeof(double)), 0) << r.cr << " vs " << one.cr;
    EXPECT_EQ(std::memcmp(&r.meanA, &one.meanA, sizeof(double)), 0) << r.meanA << " vs " << one.meanA;
    EXPECT_EQ(std::memcmp(&r.meanB, &one.meanB, sizeof(double)), 0) << r.meanB << " vs " << one.meanB;
    ASSERT_EQ(r.histogram.size(), one.histogram.size());
    EXPECT_EQ(std::memcmp(r.histogram.data(), one.histogram.data(), r.histogram.size() * sizeof(double)), 0);
  }
}

}  // namespace
