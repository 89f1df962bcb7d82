#ifndef VOLMERGE_REGOPTIMIZER_H
#define VOLMERGE_REGOPTIMIZER_H

#include <vector>

#include "wbalignkit/WbOptimizer.h"

// The base of the engine's two optimizers. It adds no state to WbOptimizer;
// it gathers what both optimizers ask of the level's functional, transform
// and callback.
class RegOptimizer : public WbOptimizer {
public:
  explicit RegOptimizer(WbRegOptimizerCallback* callback) : WbOptimizer(callback) {}

protected:
  // The callback's interrupt check; false without a callback.
  bool interruptRequested();
  // The optimizers' progress fraction and latest value for the callback
  // (which hands them to the user at its next interrupt check).
  void report(float fraction, double value);

  // Weight and offset of one optimize call within the run's progress: the
  // call is step currentStep of numSteps.
  float progressWeight() const;
  float progressOffset() const;

  // The probe scale of each of the first n parameters for the functional's
  // model size.
  std::vector<double> parameterScales(int n);

  // The first n parameters, and setting them back (after an interruption the
  // transform must hold the last accepted point, never a probe).
  std::vector<double> saveParameters(int n) const;
  void restoreParameters(const std::vector<double>& saved);
};

class WbRegParametricTransform;
// True in the seven-parameter stage of the affine transform, where one
// common scale moves.
bool isCommonScaleStage(WbRegParametricTransform* transform, int activeParameters);

#endif
