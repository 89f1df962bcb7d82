// The kernels on a team smaller than they ask for (few slices for many
// threads, or more threads than the machine has): no slice may be dropped.
#include <gtest/gtest.h>

#include "MetricKernels.h"
#include "volumes.h"
#include "wbalignkit/WbRegCorrelationRatio.h"
#include "wbalignkit/WbRegNormMutualInformation.h"

namespace {

TEST(SmallerTeam, WalksEverySlice) {
  Volume ref(WbPrimType::Uint16, WbVec3i(9, 7, 11), unitBox(WbVec3i(9, 7, 11)));
  Volume model(WbPrimType::Uint16, WbVec3i(9, 7, 11), unitBox(WbVec3i(9, 7, 11)));
  ref.fill([](std::int64_t i) { return double((i * 31) % 200); });
  model.fill([](std::int64_t i) { return double((i * 17) % 300); });
  const KernelGrid g = makeGrid(ref, model, WbMat4<double>());  // identity: every voxel pairs
  const std::int64_t voxels = ref.count();
  KernelWorkspace ws;
  for (int threads : {1, 3, 8}) {
    SCOPED_TRACE(threads);
    WbRegCorrelationRatio c(0, 300, 0, 300, 0.8f, 1.0);
    WbRegNormMutualInformation m(WbPrimType::Uint16, WbPrimType::Uint16, 0, 300, 0, 300, 256, 256, 0.8f, 1.0);
    c.reset();
    m.reset();
    ASSERT_TRUE(
        runMetricKernel(RegistrationMetric::CorrelationRatio, ref.pointer(), model.pointer(), g, &c, ws, threads));
    ASSERT_TRUE(
        runMetricKernel(RegistrationMetric::NormMutualInformation, ref.pointer(), model.pointer(), g, &m, ws, threads));
    EXPECT_EQ(c.getSamples(), voxels);
    EXPECT_EQ(c.getSamplesTotal(), voxels);
    EXPECT_EQ(m.getSamples(), voxels);
    double mass = 0;
    for (double cell : *m.getHistogram()) mass += cell;
    EXPECT_NEAR(mass, double(voxels), 1e-9);
  }
}

}  // namespace
