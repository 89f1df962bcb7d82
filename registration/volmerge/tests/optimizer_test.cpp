#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "AggressiveDirectionOptimizer.h"
#include "GradientOptimizer.h"
#include "quadratic_fixture.h"

namespace {

const std::vector<double> kTarget6 = {3.0, -2.0, 1.5, 4.0, -5.0, 2.5};

struct Rig {
  explicit Rig(int active, std::vector<double> target, double coupling = 0.0)
      : transform(active), functional(&transform, &callback, std::move(target), coupling) {}
  void start(std::vector<double> p) {
    for (std::size_t i = 0; i < p.size(); ++i) transform.getParameters()[static_cast<int>(i)] = p[i];
  }
  TestCallback callback;
  VectorTransform transform;
  QuadraticFunctional functional;
};

double maxError(const std::vector<double>& a, const std::vector<double>& b) {
  double m = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) m = std::max(m, std::fabs(a[i] - b[i]));
  return m;
}

TEST(AggressiveSchedule, StepSizesFactorAndProgressIncrement) {
  struct Case {
    double initial, final, factorIn;
    int sizes;
    double factor, first;
    int increment;
  };
  const Case cases[] = {
      {1.0, 0.01, 0.5, 7, 0.4641588833612779, 1.0, 14},
      {0.6, 0.01, 0.4641588833612779, 6, 0.4409301031108602, 0.6, 16},
      {0.3, 0.3, 0.5, 1, 0.5, 0.3, 99},  // equal steps: one size, the final step
      {0.5, 1.0, 0.5, 0, 0.5, 0.0, 0},   // final twice the initial: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.initial << " -> " << c.final);
    const AggressiveSchedule s = aggressiveSchedule(c.initial, c.final, c.factorIn);
    EXPECT_EQ(s.sizes, c.sizes);
    EXPECT_NEAR(s.factor, c.factor, 1e-15);
    if (c.sizes > 0) {
      EXPECT_NEAR(s.first, c.first, 1e-12);
      EXPECT_EQ(s.progressIncrement, c.increment);
    }
  }
  // A zero step or a factor of 1 gives no finite schedule.
  EXPECT_EQ(aggressiveSchedule(0.0, 0.01, 0.5).sizes, 0);
  EXPECT_EQ(aggressiveSchedule(1.0, 0.01, 1.0).sizes, 0);
}

TEST(AggressiveDirectionOptimizer, ClimbsToTheOptimumAndCarriesItsFactor) {
  Rig rig(6, kTarget6, 0.3);
  AggressiveDirectionOptimizer opt(&rig.callback, 0.5, 0, 0.1, RunSettings());
  opt.setFunctional(&rig.functional);
  opt.optimize(1.0, 0.01);
  EXPECT_LT(maxError(rig.functional.current(), kTarget6), 0.02);
  EXPECT_NEAR(opt.getStepFactor(), 0.4641588833612779, 1e-15);
  // Parameters beyond the active ones are never touched.
  for (int i = 6; i < 15; ++i) EXPECT_EQ(rig.transform.getParameters()[i], 0.0);
}

TEST(AggressiveDirectionOptimizer, FixedParametersStayPut) {
  struct Case {
    int dimension;
    bool pre;
    int active;
    std::vector<int> moving;
  };
  const Case cases[] = {
      {3, true, 6, {0, 1, 2, 5}},          // pre-registration: only x, y, z and the z rotation
      {2, false, 12, {0, 1, 5, 6, 7, 9}},  // in-plane, z left out
      {0, false, 6, {1, 2, 3}},
      {4, false, 9, {0, 1, 2, 5, 6, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dimension);
    std::vector<double> target(static_cast<std::size_t>(c.active), 0.0);
    for (std::size_t i = 0; i < target.size(); ++i) target[i] = 1.0 + 0.25 * static_cast<double>(i);
    Rig rig(c.active, target);
    RunSettings settings;
    settings.dimension = c.dimension;
    settings.fixedParameters = fixedParameters(c.dimension, c.pre);
    AggressiveDirectionOptimizer opt(&rig.callback, 0.5, 0, 0.1, settings);
    opt.setFunctional(&rig.functional);
    opt.optimize(1.0, 0.05);
    const std::vector<double> p = rig.functional.current();
    for (int i = 0; i < c.active; ++i) {
      const bool moves = std::find(c.moving.begin(), c.moving.end(), i) != c.moving.end();
      if (moves)
        EXPECT_NEAR(p[static_cast<std::size_t>(i)], target[static_cast<std::size_t>(i)], 0.1) << i;
      else
        EXPECT_EQ(p[static_cast<std::size_t>(i)], 0.0) << i;
    }
  }
}

TEST(AggressiveDirectionOptimizer, ReportsProgressWithinItsStep) {
  Rig rig(6, kTarget6);
  AggressiveDirectionOptimizer opt(&rig.callback, 0.5, 0, 0.1, RunSettings());
  opt.setFunctional(&rig.functional);
  opt.setResolution(0, 2, 1, 4);  // step 2 of 4: weight 0.25, offset 0.25
  opt.optimize(1.0, 0.01);        // H = 6, increment 14
  EXPECT_NEAR(rig.callback.progress, 0.25f + (1 + 6 * 14) * 0.01f * 0.25f, 1e-6);
  EXPECT_FLOAT_EQ(rig.callback.energy, static_cast<float>(rig.functional.valueAt(rig.functional.current())));
}

TEST(AggressiveDirectionOptimizer, EmptyScheduleOnlyReportsAndChecks) {
  Rig rig(6, kTarget6);
  AggressiveDirectionOptimizer opt(&rig.callback, 0.5, 0, 0.1, RunSettings());
  opt.setFunctional(&rig.functional);
  opt.optimize(0.5, 1.0);
  EXPECT_EQ(rig.functional.evaluations, 1);
  EXPECT_EQ(rig.callback.checks, 1);
  EXPECT_FLOAT_EQ(rig.callback.progress, 0.01f);
}

TEST(GradientOptimizer, PlanConvergenceAndMeasure) {
  const int plans[][3] = {{6, 8, 12}, {7, 7, 14}, {9, 5, 18}, {12, 4, 24}};
  for (const auto& p : plans) {
    EXPECT_EQ(quasiNewtonPlan(p[0]).first, p[1]) << p[0];
    EXPECT_EQ(quasiNewtonPlan(p[0]).second, p[2]) << p[0];
  }
  EXPECT_FALSE(hasConverged(10.0, 10.0011, 1e-4));
  EXPECT_TRUE(hasConverged(10.0, 10.0009, 1e-4));
  // 1 at the bound, 0 at e^10 times it, 0.1 per factor e between.
  const double tol = 1e-12, f0 = 10.0, bound = tol * (2 * f0 + 0.001) / 2.0;
  EXPECT_NEAR(convergenceMeasure(f0 + bound * 0.999999, f0, tol), 1.0f, 1e-5);
  EXPECT_NEAR(convergenceMeasure(f0 + bound * std::exp(5.0), f0, tol), 0.5f, 1e-4);
  EXPECT_NEAR(convergenceMeasure(f0 + bound * std::exp(10.0), f0, tol), 0.0f, 1e-4);
  EXPECT_EQ(convergenceMeasure(f0 + bound * std::exp(12.0), f0, tol), 0.0f);
  EXPECT_EQ(convergenceMeasure(f0, f0, tol), 1.0f);
}

TEST(GradientOptimizer, QuasiNewtonReachesTheOptimumOfACoupledQuadratic) {
  for (int active : {6, 7, 12}) {
    SCOPED_TRACE(active);
    std::vector<double> target(static_cast<std::size_t>(active));
    for (std::size_t i = 0; i < target.size(); ++i) target[i] = std::sin(1.0 + static_cast<double>(i)) * 3.0;
    target[std::min<std::size_t>(6, target.size() - 1)] = 1.2;  // a scale-like entry, positive
    Rig rig(active, target, 0.4);
    std::vector<double> start(target.size(), 0.0);
    if (active >= 7) start[6] = 1.0;
    rig.start(start);
    GradientOptimizer opt(&rig.callback, 1e-8, 0.5);
    opt.setFunctional(&rig.functional);
    opt.optimize(0.5, 0.01);
    EXPECT_LT(maxError(rig.functional.current(), target), 1e-3);
  }
}

TEST(GradientOptimizer, LineCacheEvaluatesOneStepOnce) {
  Rig rig(2, {1.0, 1.0});
  GradientOptimizer opt(&rig.callback, 1e-4, 0.5);
  opt.setFunctional(&rig.functional);
  const std::vector<double> origin = {0.0, 0.0}, dir = {1.0, 0.0};
  const double a = opt.evaluateAlongLine(origin, dir, 0.3);
  const double b = opt.evaluateAlongLine(origin, dir, 0.3000005);
  EXPECT_EQ(rig.functional.evaluations, 1);
  EXPECT_EQ(a, b);
  EXPECT_EQ(rig.transform.getParameters()[0], 0.3000005);  // the parameters follow the step
  opt.evaluateAlongLine(origin, dir, 0.301);
  EXPECT_EQ(rig.functional.evaluations, 2);
}

TEST(GradientOptimizer, LimitedLineSearchCutsTheMoveBack) {
  // Along the direction the minimum of the negated functional is at 0.5.
  Rig rig(1, {0.5});
  GradientOptimizer opt(&rig.callback, 1e-4, 0.5);
  opt.setFunctional(&rig.functional);
  std::vector<double> origin = {0.0}, dir = {1.0};
  double value = 0.0, step = 1.0;
  ASSERT_TRUE(opt.lineSearch(origin, dir, 0.2, value, step));
  EXPECT_DOUBLE_EQ(step, 0.2);
  EXPECT_DOUBLE_EQ(origin[0], 0.2);
  EXPECT_DOUBLE_EQ(dir[0], 0.2);  // the direction became the move
  EXPECT_DOUBLE_EQ(value, -rig.functional.valueAt({0.2}));
  // Unlimited, the search finds the minimum itself.
  std::vector<double> o2 = {0.0}, d2 = {1.0};
  step = 1.0;
  ASSERT_TRUE(opt.lineSearch(o2, d2, 0.0, value, step));
  EXPECT_NEAR(o2[0], 0.5, 1e-3);
}

TEST(GradientOptimizer, FlatFunctionalEndsBeforeAnyLineSearch) {
  Rig rig(6, kTarget6);
  rig.start(kTarget6);  // at the optimum the probes are symmetric: no slope
  for (double& s : rig.transform.scales) s = 0.0;
  GradientOptimizer opt(&rig.callback, 1e-4, 0.5);
  opt.setFunctional(&rig.functional);
  opt.optimize(0.5, 0.01);
  EXPECT_EQ(rig.functional.evaluations, 1 + 2 * 6);  // the gradient estimate alone
  EXPECT_EQ(opt.cachedValues(), 0);
}

// Interrupted after k checks, an optimizer leaves the transform at a point it
// had accepted (never a probe), no worse than the start; a later call of the
// same run stops at its first check.
TEST(Optimizers, InterruptionLeavesTheLastAcceptedPoint) {
  const std::vector<double> start = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  for (int kind = 0; kind < 2; ++kind) {
    for (int k = 0; k < 40; ++k) {
      SCOPED_TRACE(testing::Message() << (kind ? "gradient" : "aggressive") << " k=" << k);
      Rig rig(6, kTarget6, 0.3);
      rig.callback.stopAfter = k;
      std::unique_ptr<RegOptimizer> opt;
      if (kind == 0)
        opt = std::make_unique<AggressiveDirectionOptimizer>(&rig.callback, 0.5, 0, 0.1, RunSettings());
      else
        opt = std::make_unique<GradientOptimizer>(&rig.callback, 1e-8, 0.5);
      opt->setFunctional(&rig.functional);
      opt->optimize(1.0, 0.01);
      if (!rig.callback.interrupted) continue;  // converged before the k-th check
      const std::vector<double> p = rig.functional.current();
      EXPECT_GE(rig.functional.valueAt(p), rig.functional.valueAt(start));
      if (k <= 1) {
        EXPECT_EQ(p, start);
      }
      const int before = rig.functional.evaluations;
      opt->optimize(1.0, 0.01);
      EXPECT_EQ(rig.functional.current(), p);
      EXPECT_LE(rig.functional.evaluations - before, 3);
    }
  }
}

}  // namespace
