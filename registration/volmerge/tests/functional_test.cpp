// The registration functional: its value against a brute-force walk under a
// general placement, the empty and degenerate cases, frozen evaluation and
// the gradient estimate with its fixed parameters and interruption.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>

#include "volmerge/AffineFunctionalUniform.h"
#include "volmerge/AffineTransform.h"
#include "volmerge/RunSettings.h"
#include "volumes.h"
#include "wbalignkit/WbRegCorrelationRatio.h"
#include "wbalignkit/WbRegNormMutualInformation.h"
#include "wbalignkit/WbRegOptimizerCallback.h"

namespace {

class FakeCallback : public WbRegOptimizerCallback {
public:
  bool transformUpdated(WbRegParametricTransform*) override { return false; }
  void reportValues() override {}
  bool checkForInterrupt() override { return ++checks == interruptAt; }
  int checks = 0;
  int interruptAt = -1;
};

enum class Metric { Correlation, MutualInformation };

class Functional : public ::testing::Test {
protected:
  Functional()
      : refVolume(WbPrimType::Int16, WbVec3i(17, 13, 9), WbBox3f(-8, 8, 0, 18, 2, 10)),
        modelVolume(WbPrimType::Float, WbVec3i(15, 14, 11), WbBox3f(-7, 7, 1, 14, 0, 12)) {
    refVolume.fill([](std::int64_t i) { return double((i * 7919) % 1000); });
    modelVolume.fill([](std::int64_t i) { return double((i * 104729) % 500) * 0.5; });
    reference = refVolume.descriptor();
    model = modelVolume.descriptor();
    levels.append(reference.get());
    transform = std::make_unique<AffineTransform>(levels, model.get(), 12);
  }
  std::unique_ptr<AffineFunctionalUniform> make(Metric kind, int threads = 3, RunSettings settings = RunSettings(),
                                                WbRegOptimizerCallback* cb = nullptr) {
    WbRegMetric* metric = kind == Metric::Correlation
                              ? static_cast<WbRegMetric*>(new WbRegCorrelationRatio(0, 999, 0, 249.5, 0.8f, 1.0))
                              : new WbRegNormMutualInformation(WbPrimType::Int16, WbPrimType::Float, 0, 999, 0, 249.5,
                                                               256, 256, 0.8f, 1.0);
    settings.metric =
        kind == Metric::Correlation ? RegistrationMetric::CorrelationRatio : RegistrationMetric::NormMutualInformation;
    return std::make_unique<AffineFunctionalUniform>(transform.get(), metric, cb ? cb : &callback, reference.get(),
                                                     model.get(), threads, settings);
  }
  void place(std::initializer_list<double> p) {
    int i = 0;
    for (double v : p) transform->getParameters()[i++] = v;
  }
  // Every reference voxel carried into the model by matrix products of its
  // own, the inside test taken strictly inside the outer voxel faces.
  void bruteForce(WbRegMetric& metric) {
    const WbMat4<double> toModel = WbMat4<double>(reference->transform) * transform->getWorldMatrix().inverse();
    const WbVec3i& rd = reference->dims;
    const WbVec3i& md = model->dims;
    KernelGrid g;  // only for the sampler's index ranges in oracleWalk's helper
    for (int z = 0; z < rd[2]; ++z)
      for (int y = 0; y < rd[1]; ++y)
        for (int x = 0; x < rd[0]; ++x) {
          WbVec3d p;
          toModel.multVecMatrix(WbVec3d(float(x) * reference->voxelSize[0] + reference->boundingBox.min(0),
                                        float(y) * reference->voxelSize[1] + reference->boundingBox.min(1),
                                        float(z) * reference->voxelSize[2] + reference->boundingBox.min(2)),
                                p);
          double index[3];
          bool inside = true;
          for (int k = 0; k < 3; ++k) {
            index[k] = (p[k] - model->boundingBox.min(k)) * (md[k] - 1) / double(model->boundingBox.extent(k));
            inside = inside && index[k] > -0.5 && index[k] < md[k] - 0.5;
          }
          if (!inside) {
            metric.incrementSamplesTotal();
            continue;
          }
          metric.increment(refVolume.at((std::int64_t(z) * rd[1] + y) * rd[0] + x), trilinear(index));
        }
  }
  double trilinear(const double p[3]) {
    const WbVec3i& n = model->dims;
    std::int64_t i[3];
    double f[3];
    for (int k = 0; k < 3; ++k) {
      const double c = std::max(p[k], 0.0);
      i[k] = std::min<std::int64_t>(std::int64_t(c), n[k] - 1);
      f[k] = c - double(i[k]);
    }
    double value = 0;
    for (int corner = 0; corner < 8; ++corner) {
      double w = 1;
      std::int64_t at[3];
      for (int k = 0; k < 3; ++k) {
        const int up = (corner >> k) & 1;
        w *= up ? f[k] : 1 - f[k];
        at[k] = std::min<std::int64_t>(i[k] + up, n[k] - 1);
      }
      value += w * modelVolume.at((at[2] * n[1] + at[1]) * n[0] + at[0]);
    }
    return value;
  }

  Volume refVolume, modelVolume;
  std::unique_ptr<TypedData> reference, model;
  WbDArray<TypedData*> levels;
  std::unique_ptr<AffineTransform> transform;
  FakeCallback callback;
};

TEST_F(Functional, MatchesABruteForceWalkUnderAGeneralPlacement) {
  WbMat4<float> wr;
  wr.setTransform(WbVec3f(0.7f, -1.1f, 0.3f), WbRot<float>(WbVec3f(0.2f, 1, 0.4f), 0.3f), WbVec3f(1, 1, 1),
                  WbRot<float>(), WbVec3f(0, 0, 0));
  reference->setTransform(wr);
  transform->computeMatrixFromVolumes();
  place({1.3, -0.4, 0.9, 7, -11, 23, 1.07, 0.93, 1.02, 0.03, -0.02, 0.01});
  for (Metric kind : {Metric::Correlation, Metric::MutualInformation})
    for (int threads : {1, 4}) {
      SCOPED_TRACE(threads);
      auto f = make(kind, threads);
      const double value = f->evaluate();
      auto oracle = make(kind);
      oracle->getMetric()->reset();
      bruteForce(*oracle->getMetric());
      EXPECT_EQ(f->getMetric()->getSamples(), oracle->getMetric()->getSamples());
      EXPECT_EQ(f->getMetric()->getSamplesTotal(), 17 * 13 * 9);
      EXPECT_GT(f->getMetric()->getSamples(), 17 * 13 * 9 / 3);
      EXPECT_LT(f->getMetric()->getSamples(), 17 * 13 * 9);
      EXPECT_NEAR(value, oracle->getMetric()->getResult(), 1e-9);
    }
}

TEST_F(Functional, WritesTheEvaluatedPlacementIntoTheModelUnlessFrozen) {
  auto f = make(Metric::Correlation);
  place({2, 0, 0});
  f->evaluate();
  // The model's world placement: its box origin (-7) to the reference's (-8), moved by 2.
  EXPECT_FLOAT_EQ(model->transform[3][0], 1.0f);
  const double moved = f->evaluate();
  f->setFrozen(true);
  transform->getParameters()[0] = 5;
  EXPECT_NEAR(f->evaluate(), moved, 1e-6);  // the model's own placement, not the parameters
  EXPECT_FLOAT_EQ(model->transform[3][0], 1.0f);
}

TEST_F(Functional, IdenticalVolumesCorrelatePerfectly) {
  model = refVolume.descriptor();
  transform = std::make_unique<AffineTransform>(levels, model.get(), 12);
  auto f =
      std::make_unique<AffineFunctionalUniform>(transform.get(), new WbRegCorrelationRatio(0, 999, 0, 999, 0.8f, 1.0),
                                                &callback, reference.get(), model.get(), 2, RunSettings());
  EXPECT_NEAR(f->evaluate(), 1.0, 1e-12);
  EXPECT_EQ(f->getMetric()->getSamples(), 17 * 13 * 9);
}

TEST_F(Functional, NoOverlapAndDegeneratePlacementsGiveTheEmptyValue) {
  for (Metric kind : {Metric::Correlation, Metric::MutualInformation}) {
    auto f = make(kind);
    place({500, 0, 0, 0, 0, 0, 1, 1, 1});
    EXPECT_EQ(f->evaluate(), -1000.0);
    EXPECT_EQ(f->getMetric()->getSamplesTotal(), 17 * 13 * 9);
    place({0, 0, 0, 0, 0, 0, 0, 1, 1});  // the model collapsed to a plane
    testing::internal::CaptureStderr();
    EXPECT_EQ(f->evaluate(), -1000.0);
    testing::internal::GetCapturedStderr();
  }
}

TEST_F(Functional, UnservedVoxelTypesGiveZeroWithoutTouchingTheMetric) {
  // The kernel is picked for the levels' types when the functional is made.
  model->data = WbTypedPointer(model->data.pointer(), WbPrimType::Uint32);
  auto f = make(Metric::Correlation);
  EXPECT_EQ(f->evaluate(), 0.0);
  EXPECT_EQ(f->getMetric()->getSamplesTotal(), 0);
  model->data = WbTypedPointer(nullptr, WbPrimType::Float);
  auto g = make(Metric::Correlation);
  EXPECT_EQ(g->evaluate(), 0.0);
}

TEST_F(Functional, AMetricOfAnotherClassThanTheSettingsNameIsRefused) {
  RunSettings settings;
  settings.metric = RegistrationMetric::NormMutualInformation;
  EXPECT_THROW(AffineFunctionalUniform(transform.get(), new WbRegCorrelationRatio(0, 999, 0, 249.5, 0.8f, 1.0),
                                       &callback, reference.get(), model.get(), 1, settings),
               std::invalid_argument);
}

TEST_F(Functional, AOneVoxelRowIsTestedAtItsOnlyVoxel) {
  Volume thin(WbPrimType::Uint8, WbVec3i(1, 13, 9), WbBox3f(0, 0, 0, 18, 2, 10));
  thin.fill([](std::int64_t i) { return double(i % 250); });
  reference = thin.descriptor();
  levels[0] = reference.get();
  refVolume = thin;
  transform = std::make_unique<AffineTransform>(levels, model.get(), 12);
  place({0.3, 0.2, -0.1, 3, 5, 7});
  auto f = make(Metric::Correlation);
  const double value = f->evaluate();
  auto oracle = make(Metric::Correlation);
  oracle->getMetric()->reset();
  bruteForce(*oracle->getMetric());
  EXPECT_EQ(f->getMetric()->getSamples(), oracle->getMetric()->getSamples());
  EXPECT_GT(f->getMetric()->getSamples(), 0);
  EXPECT_NEAR(value, oracle->getMetric()->getResult(), 1e-9);
}

TEST_F(Functional, GradientSkipsFixedParametersAndKeepsTheBaseValue) {
  place({0.5, 0.2, 0, 2});
  struct {
    int dimension;
    bool preRegistration;
    std::vector<int> fixed;
  } cases[] = {
      {3, false, {}},
      {2, false, {2, 3, 4, 8, 10, 11}},
      {0, false, {0, 4, 5, 6, 9, 10}},
      {1, false, {1, 3, 5, 7, 9, 11}},
      {4, false, {3, 4, 8, 10, 11}},
      {3, true, {3, 4, 8, 10, 11}},
      {2, true, {2, 3, 4, 8, 10, 11}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dimension);
    FakeCallback cb;
    RunSettings settings;
    settings.dimension = c.dimension;
    settings.fixedParameters = fixedParameters(c.dimension, c.preRegistration);
    auto f = make(Metric::Correlation, 2, settings, &cb);
    const double f0 = f->evaluate();
    WbDVector<double> gradient(12, 99.0);
    const WbDVector<double> before = transform->getParameters();
    // The correlation's offsets move with every evaluation: equal up to rounding.
    EXPECT_NEAR(f->estimateGradient(gradient, 0.5, true), f0, 1e-12);
    EXPECT_EQ(cb.checks, 2 * (12 - int(c.fixed.size())));
    for (int j = 0; j < 12; ++j) {
      const bool fixed = std::find(c.fixed.begin(), c.fixed.end(), j) != c.fixed.end();
      if (fixed)
        EXPECT_EQ(gradient[j], 0.0) << j;
      else
        EXPECT_NE(gradient[j], 0.0) << j;
    }
    EXPECT_EQ(transform->getParameters(), before);
  }
}

TEST_F(Functional, GradientKeepsOnlyImprovingDirectionsUnlessAskedForAll) {
  // At the identical placement of identical volumes every probe is worse.
  model = refVolume.descriptor();
  transform = std::make_unique<AffineTransform>(levels, model.get(), 6);
  auto f =
      std::make_unique<AffineFunctionalUniform>(transform.get(), new WbRegCorrelationRatio(0, 999, 0, 999, 0.8f, 1.0),
                                                &callback, reference.get(), model.get(), 2, RunSettings());
  WbDVector<double> gradient(6);
  f->estimateGradient(gradient, 0.3, false);
  for (int j = 0; j < 6; ++j) EXPECT_EQ(gradient[j], 0.0) << j;
  f->estimateGradient(gradient, 0.3, true);
  int nonZero = 0;
  for (int j = 0; j < 6; ++j) nonZero += gradient[j] != 0.0;
  EXPECT_GT(nonZero, 0);
}

TEST_F(Functional, InterruptedGradientIsZero) {
  FakeCallback cb;
  cb.interruptAt = 3;  // the first probe of parameter 1
  auto f = make(Metric::Correlation, 2, RunSettings(), &cb);
  WbDVector<double> gradient(12, 5.0);
  const double w = transform->getParameters()[1];
  f->estimateGradient(gradient, 0.5, true);
  for (int j = 0; j < 12; ++j) EXPECT_EQ(gradient[j], 0.0) << j;
  EXPECT_EQ(cb.checks, 3);
  EXPECT_EQ(transform->getParameters()[1], w + 0.5 * transform->parameterStep(1, WbVec3d(*f->getModelSize())));
  EXPECT_EQ(cb.energy, static_cast<float>(f->evaluate()));
}

}  // namespace
