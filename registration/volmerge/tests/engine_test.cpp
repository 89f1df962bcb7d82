#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <vector>

#include "AffineRegistration.h"
#include "quadratic_fixture.h"
#include "volmerge/AffineTransform.h"
#include "volmerge/TypedData.h"

namespace {

// What each optimize call saw.
struct Call {
  int stage, currentStep, numSteps;
  bool gradient;
};

class RecordingOptimizer : public WbOptimizer {
public:
  RecordingOptimizer(WbRegOptimizerCallback* cb, std::vector<Call>* calls, bool gradient)
      : WbOptimizer(cb), calls(calls), gradient(gradient) {}
  void optimize(double, double) override {
    calls->push_back({transform->numActiveParameters(), getCurrentStep(), getNumSteps(), gradient});
  }
  std::vector<Call>* calls;
  bool gradient;
};

class RecordingEngine : public AffineRegistration {
public:
  using AffineRegistration::AffineRegistration;
  void createOptimizer(WbOptimizer::OptimizerType) override {
    delete optimizer;
    optimizer = new RecordingOptimizer(callback, &calls, false);
  }
  WbOptimizer* replaceOptimizer(double, double) override {
    delete optimizer;
    optimizer = new RecordingOptimizer(callback, &calls, true);
    return optimizer;
  }
  std::vector<Call> calls;
};

struct Volume {
  explicit Volume(const WbVec3i& dims)
      : voxels(static_cast<std::size_t>(dims[0]) * dims[1] * dims[2], 0.0f),
        data(WbTypedPointer(voxels.data(), WbPrimType::Float), dims,
             WbBoundingBox(WbBox3f(0.f, float(dims[0] - 1), 0.f, float(dims[1] - 1), 0.f, float(dims[2] - 1)))) {
    for (std::size_t i = 0; i < voxels.size(); ++i) voxels[i] = static_cast<float>((i * 13) % 29);
  }
  std::vector<float> voxels;
  TypedData data;
};

WbDArray<int> stageList(std::initializer_list<int> stages) {
  WbDArray<int> list;
  for (int s : stages) list.append(s);
  return list;
}

// An engine over two volumes of the given dims with a stage list.
struct Rig {
  Rig(const WbVec3i& dims, int dimension, std::initializer_list<int> stages, const WbVec3i& coarsest = {1, 1, 1})
      : reference(dims), model(dims), engine(&callback) {
    engine.setReferenceVolume(&reference.data);
    engine.setModelVolume(&model.data);
    engine.setSampleFactor(2);
    engine.setRegistrationDimension(dimension);
    engine.setCoarsestResolution(coarsest);
    engine.setNumberDOFs(stageList(stages));
  }
  TestCallback callback;
  Volume reference, model;
  RecordingEngine engine;
};

TEST(AffineRegistration, EveryLevelRunsEveryStageWithItsCounters) {
  Rig rig(WbVec3i(16, 16, 16), 3, {6, 7, -1}, WbVec3i(4, 4, 4));  // three levels
  RecordingEngine& engine = rig.engine;
  QString message;
  ASSERT_TRUE(engine.doRegistration(4.0, 0.1, 0, 1.0f, WbOptimizer::AggressiveDirection, message, nullptr));
  const std::vector<Call> want = {{6, 1, 6, false}, {7, 2, 6, false}, {6, 3, 6, false},
                                  {7, 4, 6, false}, {6, 5, 6, true},  {7, 6, 6, true}};
  ASSERT_EQ(engine.calls.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(engine.calls[i].stage, want[i].stage) << i;
    EXPECT_EQ(engine.calls[i].currentStep, want[i].currentStep) << i;
    EXPECT_EQ(engine.calls[i].numSteps, want[i].numSteps) << i;
    EXPECT_EQ(engine.calls[i].gradient, want[i].gradient) << i;
  }
  // The run released its levels and its stage list; the transform stays.
  EXPECT_EQ(engine.levelVolumeCount(), 0);
  EXPECT_NE(engine.getTransform(), nullptr);
  EXPECT_TRUE(message.startsWith("elapsed time: "));
}

TEST(AffineRegistration, RegistrationDimensionOfARun) {
  struct Case {
    WbVec3i dims;
    int dimension;
    bool threeD;
    int resolved;
  };
  const Case cases[] = {
      {{16, 16, 1}, 3, false, 2}, {{1, 16, 16}, 3, false, 0}, {{8, 8, 8}, 3, false, 0},
      {{8, 8, 8}, 1, true, 3},    {{8, 8, 8}, 1, false, 1},   {{8, 8, 8}, 3, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dimension << (c.threeD ? " 3-D" : " in-plane"));
    Rig rig(c.dims, c.dimension, {6, -1});
    RecordingEngine& engine = rig.engine;
    engine.set3DRegistrationFlag(c.threeD);
    ASSERT_TRUE(engine.initRegistration(WbOptimizer::AggressiveDirection, nullptr));
    EXPECT_EQ(engine.getRegistrationDimension(), c.resolved);
    QString message;
    engine.doneRegistration(message);
  }
  // Unset: refused before any level is built.
  Rig rig(WbVec3i(8, 8, 8), -1, {6, -1});
  RecordingEngine& engine = rig.engine;
  QString message;
  EXPECT_FALSE(engine.doRegistration(1.0, 0.1, 0, 1.0f, WbOptimizer::AggressiveDirection, message, nullptr));
  EXPECT_TRUE(engine.calls.empty());
  EXPECT_EQ(engine.levelVolumeCount(), 0);
}

TEST(AffineRegistration, RunSettingsFollowTheResolvedDimension) {
  Rig rig(WbVec3i(16, 16, 4), 3, {6, -1});
  RecordingEngine& engine = rig.engine;
  engine.setRunSettings(makeRunSettings(RegistrationMetric::NormMutualInformation, RunKind::PreRegistration, 3));
  struct Case {
    int dimension;
    bool threeD;
    int resolved;
  };
  // Each run starts from the settings as set; a dimension the engine
  // resolves differently adds its plane's fixed parameters.
  const Case cases[] = {{3, false, 2}, {0, false, 0}, {3, true, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dimension << (c.threeD ? " 3-D" : " in-plane"));
    engine.setRegistrationDimension(c.dimension);
    engine.set3DRegistrationFlag(c.threeD);
    ASSERT_TRUE(engine.initRegistration(WbOptimizer::AggressiveDirection, nullptr));
    EXPECT_EQ(engine.getRunSettings().dimension, c.resolved);
    EXPECT_EQ(engine.getRunSettings().fixedParameters, fixedParameters(c.resolved, true));
    EXPECT_EQ(engine.getRunSettings().metric, RegistrationMetric::NormMutualInformation);
    QString message;
    engine.doneRegistration(message);
  }
}

TEST(AffineRegistration, PyramidLevelsAreOwnedForTheRunOnly) {
  Rig rig(WbVec3i(17, 16, 15), 3, {6, -1}, WbVec3i(4, 4, 4));
  RecordingEngine& engine = rig.engine;
  ASSERT_TRUE(engine.initRegistration(WbOptimizer::AggressiveDirection, nullptr));
  EXPECT_EQ(engine.levelVolumeCount(), 4);  // two coarser levels of each volume
  QString message;
  engine.doneRegistration(message);
  EXPECT_EQ(engine.levelVolumeCount(), 0);
  // A run left open: the destructor frees its functionals and levels (the
  // sanitizer build checks that nothing leaks or is freed twice).
  engine.setNumberDOFs(stageList({6, -1}));
  ASSERT_TRUE(engine.initRegistration(WbOptimizer::AggressiveDirection, nullptr));
}

}  // namespace
