#ifndef WBALIGNKIT_WBOPTIMIZER_H
#define WBALIGNKIT_WBOPTIMIZER_H

#include <cstddef>

#include "wbalignkit/WbAlignKitExport.h"
#include "wblib/WbDArray.h"

class WbRegFunctional;
class WbRegOptimizerCallback;
class WbRegParametricTransform;

// Moves the active parameters of the functional's transform to raise the
// functional's value. It owns nothing: the callback, the functional and its
// transform belong to the registration.
class WBALIGNKIT_EXPORT WbOptimizer {
 public:
  enum OptimizerType { AggressiveDirection = 1, Gradient = 2 };

  explicit WbOptimizer(WbRegOptimizerCallback* callback);
  WbOptimizer(const WbOptimizer&) = default;
  WbOptimizer& operator=(const WbOptimizer&) = default;
  virtual ~WbOptimizer();

  virtual void optimize(double initialStep, double finalStep) = 0;
  virtual void setLevel(short level);

  // Installs the level's functional and caches its transform; null clears
  // both.
  void setFunctional(WbRegFunctional* functional);
  WbRegFunctional* getFunctional() const { return functional; }
  WbRegParametricTransform* getTransform() const { return transform; }

  // Progress counters. level -1 only advances the step; otherwise the level
  // becomes level + 1, the level count `levels` (kept when -1), the step
  // step + 1 (level + 1 when step is -1) and the step count `steps` (the
  // level count when -1).
  void setResolution(int level, int levels, int step, int steps);
  int getCurrentLevel() const { return currentLevel; }
  int getNumLevels() const { return numLevels; }
  int getCurrentStep() const { return currentStep; }
  int getNumSteps() const { return numSteps; }

  void setUpdateStepScaleVector(bool on) { updateStepScaleVector = on; }
  bool getUpdateStepScaleVector() const { return updateStepScaleVector; }

 protected:
  // Writes "pV: (v0,v1,...)" with the first (up to) 15 values, each as %f,
  // into `buffer` of `bufferSize` bytes, cut short if it does not fit (always
  // terminated when bufferSize > 0).
  static void makeComment(WbDVector<double> values, char* buffer, std::size_t bufferSize);

  WbRegOptimizerCallback* callback;
  short level;
  bool updateStepScaleVector;
  WbRegFunctional* functional;
  WbRegParametricTransform* transform;
  int currentLevel;
  int numLevels;
  int currentStep;
  int numSteps;
};

#endif
