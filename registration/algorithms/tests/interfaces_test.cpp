// The base behaviour of the functional, transform, optimizer and callback
// interfaces.
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "fakes.h"
#include "wbalignkit/WbAffineRegistration.h"

static_assert(!std::is_copy_constructible_v<WbRegFunctional> && !std::is_copy_assignable_v<WbRegFunctional>,
              "a functional owns its metric");
static_assert(!std::is_copy_constructible_v<WbVoxelRegistration> && !std::is_copy_assignable_v<WbAffineRegistration>,
              "a registration owns its optimizer, functionals and transform");

TEST(Functional, DefaultsAndOwnership) {
  Log log;
  FakeTransform t(&log);
  {
    FakeFunctional f(&log, &t, 0.25);
    f.initTransform(nullptr);
    EXPECT_TRUE(log.paramStepSizes.empty());
    f.initTransform(&t);
    ASSERT_EQ(log.paramStepSizes.size(), 1u);
    EXPECT_EQ(log.paramStepSizes[0], WbVec3d(10, 20, 40));
    EXPECT_EQ(f.evaluateAndCache(), 0.25);
    EXPECT_EQ(f.evaluateIncremental(5, 3.0), 0.25);
    WbDVector<double> g(2, 7.0);
    EXPECT_TRUE(f.gradient(g));
    EXPECT_EQ(g[1], 7.0);
    EXPECT_EQ(f.getTransform(), &t);
    f.setTransform(nullptr);
    EXPECT_EQ(f.getTransform(), nullptr);
  }
  EXPECT_EQ(log.metricsDeleted, 1);
  EXPECT_NEAR(WbRegParametricTransform::radToDeg(WbRegParametricTransform::degToRad(90.0)), 90.0, 1e-12);
}

TEST(Optimizer, ResolutionCountersAndFunctional) {
  Log log;
  FakeCallback cb;
  FakeOptimizer o(&log, &cb);
  EXPECT_EQ(o.getNumLevels(), 1);
  o.setResolution(2, -1, -1, -1);  // fresh optimizer
  EXPECT_EQ(o.getCurrentLevel(), 3);
  EXPECT_EQ(o.getNumLevels(), 1);
  EXPECT_EQ(o.getCurrentStep(), 3);
  EXPECT_EQ(o.getNumSteps(), 1);
  o.setResolution(0, 4, 5, -1);
  EXPECT_EQ(o.getCurrentLevel(), 1);
  EXPECT_EQ(o.getNumLevels(), 4);
  EXPECT_EQ(o.getCurrentStep(), 6);
  EXPECT_EQ(o.getNumSteps(), 4);
  o.setResolution(-1, 7, 7, 7);  // only the step moves
  EXPECT_EQ(o.getCurrentLevel(), 1);
  EXPECT_EQ(o.getNumLevels(), 4);
  EXPECT_EQ(o.getCurrentStep(), 7);
  EXPECT_EQ(o.getNumSteps(), 4);

  FakeTransform t;
  FakeFunctional f(&log, &t);
  o.setFunctional(&f);
  EXPECT_EQ(o.getTransform(), &t);
  o.setFunctional(nullptr);
  EXPECT_EQ(o.getFunctional(), nullptr);
  EXPECT_EQ(o.getTransform(), nullptr);
}

TEST(Optimizer, CommentIsBoundedAndReadsOnlyPresentValues) {
  WbDVector<double> fifteen(15), three(3, 0.5), twenty(20, 1.0);
  for (int i = 0; i < 15; ++i) fifteen[i] = i;
  char buffer[256];
  FakeOptimizer::makeComment(fifteen, buffer, sizeof buffer);
  EXPECT_STREQ(buffer,
               "pV: (0.000000,1.000000,2.000000,3.000000,4.000000,5.000000,6.000000,7.000000,8.000000,9.000000,"
               "10.000000,11.000000,12.000000,13.000000,14.000000)");
  FakeOptimizer::makeComment(three, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "pV: (0.500000,0.500000,0.500000)");
  FakeOptimizer::makeComment(twenty, buffer, sizeof buffer);
  EXPECT_EQ(std::strlen(buffer), 6 + 15 * 8 + 14);
  char small[12];
  std::memset(small, 'x', sizeof small);
  FakeOptimizer::makeComment(fifteen, small, sizeof small);
  EXPECT_STREQ(small, "pV: (0.0000");
  WbDVector<double> huge(1, 1e308);
  FakeOptimizer::makeComment(huge, buffer, sizeof buffer);
  EXPECT_EQ(std::strlen(buffer), sizeof buffer - 1);
}

TEST(Callback, Defaults) {
  FakeCallback cb;
  EXPECT_FALSE(cb.interrupted);
  EXPECT_EQ(cb.energy, 0.0f);
  EXPECT_EQ(cb.progress, 0.0f);
  EXPECT_FALSE(cb.WbRegOptimizerCallback::checkForInterrupt());
}
