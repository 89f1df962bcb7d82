// The multi-resolution driver through a small test subclass: the step
// schedule, optimizer replacement, skipping the finest level, the elapsed
// time text, the coverage, and interrupted runs that leave nothing behind.
#include <gtest/gtest.h>

#include <cmath>

#include "fakes.h"
#include "wbalignkit/WbVoxelRegistration.h"

namespace {

class TestRegistration : public StubbedRegistration<WbVoxelRegistration> {
 public:
  TestRegistration(Log* log, WbRegOptimizerCallback* cb, int levels)
      : StubbedRegistration(cb), log(log), levels(levels) {
    transform = new FakeTransform(log);
  }

  void createFunctionals() override {
    for (int i = 0; i < levels; ++i) functionals->append(new FakeFunctional(log, transform, 0.5 + i));
  }
  void createOptimizer(WbOptimizer::OptimizerType type) override {
    if (type == WbOptimizer::AggressiveDirection || type == WbOptimizer::Gradient)
      install(new FakeOptimizer(log, callback));
  }
  WbOptimizer* replaceOptimizer(double tolerance, double) override {
    log->replacedTolerances.push_back(tolerance);
    delete optimizer;
    optimizer = nullptr;
    install(new FakeOptimizer(log, callback));
    return optimizer;
  }
  WbBoundingBox getReferenceBox() override { return referenceBox; }
  WbBoundingBox getModelBox() override { return modelBox; }

  void install(FakeOptimizer* o) {
    o->onOptimize = onOptimize;
    optimizer = o;
  }
  bool hasOptimizer() const { return optimizer != nullptr; }
  void coverage() { calculateMaxCoverage(); }

  Log* log;
  int levels;
  std::function<void()> onOptimize;
  WbBoundingBox referenceBox, modelBox;
};

// Everything made during runs is gone again.
void expectNothingLeft(const Log& log, TestRegistration& r) {
  EXPECT_EQ(log.functionalsMade, log.functionalsDeleted);
  EXPECT_EQ(log.functionalsMade, log.metricsDeleted);
  EXPECT_EQ(log.optimizersMade, log.optimizersDeleted);
  EXPECT_EQ(r.getCurrentFunctional(), nullptr);
  EXPECT_FALSE(r.hasOptimizer());
}

}  // namespace

TEST(VoxelRegistration, StepSchedule) {
  struct Case {
    const char* what;
    int levels, sampleFactor;
    double initial, final;
    int skipFinest;
    float refine;
    std::vector<std::pair<double, double>> steps;
    std::vector<double> tolerances;
  };
  const double tol = static_cast<double>(1e-4f);
  const Case cases[] = {
      {"shrinking, two refined levels",
       4,
       2,
       8,
       0.5,
       0,
       2.0f,
       {{8, 2}, {4.8, 1.5}, {0.5, 1.0}, {0.5, 0.5}},
       {tol, tol * 10}},
      {"shrinking, no refinement", 3, 3, 10, 1, 0, 0.0f, {{10, 6}, {6, 4}, {3.3, 2}}, {}},
      {"lower step would pass the initial step", 3, 3, 5, 1, 0, 0.0f, {{5, 1}, {5, 1}, {5, 1}}, {}},
      {"final step above the initial step", 3, 3, 0.1, 0.5, 0, 1.0f, {{0.1, 0.1}, {0.1, 0.1}, {0.5, 0.1}}, {tol}},
      {"refineLevels 2.9 counts as 2",
       4,
       2,
       8,
       0.5,
       0,
       2.9f,
       {{8, 2}, {4.8, 1.5}, {0.5, 1.0}, {0.5, 0.5}},
       {tol, tol * 10}},
      {"the finest level skipped counts as refined", 3, 2, 8, 0.5, 1, 1.0f, {{8, 1.5}, {0.5, 1.0}}, {tol}},
      {"one level is never refined", 1, 2, 4, 1, 0, 5.0f, {{4, 1}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Log log;
    FakeCallback cb;
    {
      TestRegistration r(&log, &cb, c.levels);
      r.setSampleFactor(c.sampleFactor);
      QString message;
      EXPECT_TRUE(r.doRegistration(c.initial, c.final, c.skipFinest, c.refine, WbOptimizer::AggressiveDirection,
                                   message, nullptr));
      ASSERT_EQ(log.optimizeCalls.size(), c.steps.size());
      for (std::size_t i = 0; i < c.steps.size(); ++i) {
        EXPECT_NEAR(log.optimizeCalls[i].first, c.steps[i].first, 1e-12) << "level " << i;
        EXPECT_NEAR(log.optimizeCalls[i].second, c.steps[i].second, 1e-12) << "level " << i;
      }
      ASSERT_EQ(log.replacedTolerances.size(), c.tolerances.size());
      for (std::size_t i = 0; i < c.tolerances.size(); ++i)
        EXPECT_DOUBLE_EQ(log.replacedTolerances[i], c.tolerances[i]);
      EXPECT_TRUE(message.startsWith("elapsed time: "));
      // The finest level that ran left its value; each level's functional
      // worked on the registration's transform.
      EXPECT_EQ(r.getLastEnergy(), 0.5f + c.skipFinest);
      for (WbRegParametricTransform* t : log.initTransformCalls) EXPECT_EQ(t, r.getTransform());
      expectNothingLeft(log, r);
    }
  }
}

TEST(VoxelRegistration, SkippedSingleLevelAndRunsWithoutOptimizer) {
  Log log;
  FakeCallback cb;
  TestRegistration r(&log, &cb, 1);
  QString message;
  EXPECT_TRUE(r.doRegistration(1, 0.1, 1, 0.0f, WbOptimizer::Gradient, message, nullptr));
  EXPECT_EQ(log.evaluations, 0);
  EXPECT_TRUE(log.optimizeCalls.empty());
  expectNothingLeft(log, r);

  // An optimizer type the subclass builds nothing for: levels are set up and
  // released, not optimised.
  TestRegistration none(&log, &cb, 3);
  EXPECT_TRUE(none.doRegistration(1, 0.1, 0, 0.0f, static_cast<WbOptimizer::OptimizerType>(0), message, nullptr));
  EXPECT_TRUE(log.optimizeCalls.empty());
  EXPECT_EQ(none.getLastEnergy(), 0.0f);
  expectNothingLeft(log, none);
}

TEST(VoxelRegistration, ElapsedTimeText) {
  struct Case {
    float seconds;
    const char* text;
  };
  const Case cases[] = {{12.5f, "elapsed time: 12.50 seconds"},
                        {999.0f, "elapsed time: 999.00 seconds"},
                        {1000.0f, "elapsed time: 0 h, 16 min, 40 seconds"},
                        {1019.7f, "elapsed time: 0 h, 17 min, 0 seconds"},
                        {3725.4f, "elapsed time: 1 h, 2 min, 5 seconds"},
                        {7199.6f, "elapsed time: 2 h, 0 min, 0 seconds"}};
  for (const Case& c : cases) EXPECT_EQ(WbVoxelRegistration::elapsedTimeText(c.seconds).toStdString(), c.text);
}

TEST(VoxelRegistration, MaxCoverage) {
  Log log;
  FakeCallback cb;
  TestRegistration r(&log, &cb, 1);
  r.modelBox = WbBoundingBox(WbBox3f(0, 10, 0, 10, 0, 5));
  r.referenceBox = WbBoundingBox(WbBox3f(0, 20, 0, 20, 0, 40));
  r.setRegistrationDimension(2);  // z left out: 100 / 400
  r.coverage();
  EXPECT_DOUBLE_EQ(r.getMaxCoverage(), 0.25);
  r.setRegistrationDimension(3);
  r.coverage();
  EXPECT_DOUBLE_EQ(r.getMaxCoverage(), 500.0 / 16000.0);
  r.modelBox = WbBoundingBox(WbBox3f(0, 30, 0, 30, 0, 50));  // larger than the reference: kept
  r.coverage();
  EXPECT_DOUBLE_EQ(r.getMaxCoverage(), 500.0 / 16000.0);
}

TEST(VoxelRegistration, InterruptedRunsLeaveNothingAndTheNextRunWorks) {
  // The progress interface reports the stop request inside the second level.
  Log log;
  FakeCallback cb;
  TestRegistration r(&log, &cb, 4);
  FakeProgress progress;
  progress.stopAfter = 2;  // two polls per level: the level's and the driver's
  QString message = "untouched";
  EXPECT_FALSE(r.doRegistration(8, 0.5, 0, 2.0f, WbOptimizer::AggressiveDirection, message, &progress));
  EXPECT_EQ(log.optimizeCalls.size(), 2u);
  EXPECT_TRUE(message.startsWith("elapsed time: ")) << message.toStdString();
  expectNothingLeft(log, r);
  EXPECT_NE(r.getTransform(), nullptr);

  // A second run on the same object goes through.
  log.optimizeCalls.clear();
  EXPECT_TRUE(r.doRegistration(8, 0.5, 0, 2.0f, WbOptimizer::AggressiveDirection, message, nullptr));
  EXPECT_EQ(log.optimizeCalls.size(), 4u);
  expectNothingLeft(log, r);
}

namespace {

// A level that ends the run itself when it gives up: it deletes its
// functional and runs doneRegistration before returning false.
class SelfEndingRegistration : public TestRegistration {
 public:
  using TestRegistration::TestRegistration;
  bool doResolution(int level, int, WbRegFunctional* functional, double step, double lower, int, QString& message,
                    WbProgressInterface*) override {
    optimizer->optimize(step, lower);
    if (level < 1) return true;
    delete functional;
    doneRegistration(message);
    return false;
  }
};

// A level that never looks at the progress interface, so only the driver's
// own check after the level sees the stop request.
class HeedlessRegistration : public TestRegistration {
 public:
  using TestRegistration::TestRegistration;
  bool doResolution(int, int, WbRegFunctional*, double step, double lower, int, QString&,
                    WbProgressInterface*) override {
    optimizer->optimize(step, lower);
    return true;
  }
};

}  // namespace

TEST(VoxelRegistration, EitherWayOfGivingUpInALevelIsCleanedUpOnce) {
  Log log;
  FakeCallback cb;
  QString message;
  {
    SelfEndingRegistration r(&log, &cb, 3);
    EXPECT_FALSE(r.doRegistration(8, 0.5, 0, 0.0f, WbOptimizer::AggressiveDirection, message, nullptr));
    expectNothingLeft(log, r);
    EXPECT_FALSE(r.doRegistration(8, 0.5, 0, 0.0f, WbOptimizer::AggressiveDirection, message, nullptr));
    expectNothingLeft(log, r);
  }
  {
    HeedlessRegistration r(&log, &cb, 3);
    FakeProgress progress;
    progress.stopped = true;
    message = "untouched";
    EXPECT_FALSE(r.doRegistration(8, 0.5, 0, 0.0f, WbOptimizer::AggressiveDirection, message, &progress));
    EXPECT_EQ(log.optimizeCalls.back().first, 8.0);
    EXPECT_TRUE(message.startsWith("elapsed time: "));
    expectNothingLeft(log, r);
  }
  {
    // Destroyed in the middle of a run (initialised, never finished).
    TestRegistration r(&log, &cb, 3);
    EXPECT_TRUE(r.initRegistration(WbOptimizer::AggressiveDirection, nullptr));
    EXPECT_TRUE(r.initRegistration(WbOptimizer::AggressiveDirection, nullptr));
  }
  EXPECT_EQ(log.functionalsMade, log.functionalsDeleted);
  EXPECT_EQ(log.optimizersMade, log.optimizersDeleted);
}
