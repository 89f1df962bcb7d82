// Small concrete subclasses of the abstract registration classes, which
// record what the drivers do with them.
#ifndef WBALIGNKIT_TESTS_FAKES_H
#define WBALIGNKIT_TESTS_FAKES_H

#include <QString>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "wbalignkit/WbOptimizer.h"
#include "wbalignkit/WbRegFunctional.h"
#include "wbalignkit/WbRegMeanSquaredDifference.h"
#include "wbalignkit/WbRegOptimizerCallback.h"
#include "wbalignkit/WbRegParametricTransform.h"
#include "wblib/WbMat4.h"
#include "wblib/WbProgressInterface.h"

class TypedData;

// What the fakes saw.
struct Log {
  int functionalsMade = 0, functionalsDeleted = 0, evaluations = 0;
  int metricsDeleted = 0;
  int optimizersMade = 0, optimizersDeleted = 0;
  std::vector<std::pair<double, double>> optimizeCalls;  // (step, lower)
  std::vector<double> replacedTolerances;
  std::vector<WbRegParametricTransform*> initTransformCalls;
  std::vector<WbVec3d> paramStepSizes;
};

class FakeMetric : public WbRegMeanSquaredDifference {
 public:
  explicit FakeMetric(Log* log) : WbRegMeanSquaredDifference(0.8f, 1.0), log(log) {}
  ~FakeMetric() override { ++log->metricsDeleted; }
  Log* log;
};

class FakeTransform : public WbRegParametricTransform {
 public:
  explicit FakeTransform(Log* log = nullptr) : log(log) { parameters.resize(3); }
  void updateTransform() override {}
  int numParameters() override { return parameters.size(); }
  int numActiveParameters() override { return parameters.size(); }
  double parameterStep(int, const WbVec3d&) override { return 1.0; }
  void computeParamStep(WbVec3d* size) override {
    if (log) log->paramStepSizes.push_back(*size);
  }
  Log* log;
};

class FakeFunctional : public WbRegFunctional {
 public:
  FakeFunctional(Log* log, WbRegParametricTransform* t, double value = 0.25)
      : WbRegFunctional(t, new FakeMetric(log), nullptr), log(log), value(value) {
    ++log->functionalsMade;
    *getModelSize() = WbVec3f(10, 20, 40);
  }
  ~FakeFunctional() override { ++log->functionalsDeleted; }
  double estimateGradient(WbDVector<double>&, double, bool) override { return 0.0; }
  double evaluate() override {
    ++log->evaluations;
    return value;
  }
  void initTransform(WbRegParametricTransform* t) override {
    log->initTransformCalls.push_back(t);
    WbRegFunctional::initTransform(t);
  }
  Log* log;
  double value;
};

class FakeOptimizer : public WbOptimizer {
 public:
  FakeOptimizer(Log* log, WbRegOptimizerCallback* cb) : WbOptimizer(cb), log(log) { ++log->optimizersMade; }
  ~FakeOptimizer() override { ++log->optimizersDeleted; }
  void optimize(double step, double lower) override {
    log->optimizeCalls.emplace_back(step, lower);
    if (onOptimize) onOptimize();
  }
  using WbOptimizer::makeComment;
  Log* log;
  std::function<void()> onOptimize;
};

class FakeCallback : public WbRegOptimizerCallback {
 public:
  bool transformUpdated(WbRegParametricTransform*) override { return checkForInterrupt(); }
  bool checkForInterrupt() override {
    ++checks;
    if (stopAfter >= 0 && checks > stopAfter) interrupted = true;
    return interrupted;
  }
  void reportValues() override {}
  int checks = 0;
  int stopAfter = -1;  // answer true from the check after this many
};

class FakeProgress : public WbProgressInterface {
 public:
  void beginTask(const QString& text) override { events.push_back("begin " + text.toStdString()); }
  void endTask() override { events.push_back("end"); }
  void setProgress(float f) override { fractions.push_back(f); }
  bool isInterrupted(bool poll) override {
    if (poll) ++polls;
    if (stopAfter >= 0 && polls > stopAfter) stopped = true;
    return stopped;
  }
  void setStatusText(const QString& text) override { events.push_back("status " + text.toStdString()); }
  std::vector<std::string> events;
  std::vector<float> fractions;
  int polls = 0;
  int stopAfter = -1;  // interrupted from the poll after this many on
  bool stopped = false;
};

// The operations of a registration that a test does not look at, and a
// model placement kept in a field.
template <class Registration>
class StubbedRegistration : public Registration {
 public:
  using Registration::Registration;
  double evaluateCurrentTransform() override { return 0.0; }
  void sortAxesByVoxelSize(WbVec3d&, int*, int, int) override {}
  void createTransform() override {}
  void buildResolutionLevels(WbDArray<WbDArray<TypedData*>>&, WbVec3i&, QString&,
                             WbDArray<WbDArray<TypedData*>>&) override {}
  void setModelTransform(const WbMat4<float>& m) override { placement = m; }
  WbMat4<float> getModelTransform() override { return placement; }

  WbMat4<float> placement;
};

#endif
