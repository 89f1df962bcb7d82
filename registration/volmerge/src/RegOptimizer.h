#ifndef VOLMERGE_REGOPTIMIZER_H
#define VOLMERGE_REGOPTIMIZER_H

#include <vector>

#include "wbalignkit/WbOptimizer.h"

class VolmergeRunCallback;

// The base of the engine's two optimizers. It adds no state to WbOptimizer;
// it gathers what both optimizers ask of the level's functional, transform
// and callback.
class RegOptimizer : public WbOptimizer {
public:
  explicit RegOptimizer(WbRegOptimizerCallback* callback) : WbOptimizer(callback) {}

protected:
  // The callback's interrupt check; false without a callback.
  bool interruptRequested();
  // The callback when it takes progress and value reports, else null.
  VolmergeRunCallback* runCallback() const;
  bool inPreRegistration() const;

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

// True when parameter `index` of the affine transform stays fixed in a run
// of the given registration dimension (0, 1, 2: in-plane, leaving that axis
// out; 4: the pre-registration set; anything else: none fixed).
bool isFixedByDimension(int registrationDimension, int index);
// The parameters the in-plane pre-registration holds: rotations about x and
// y, the z scale and the shears that mix z in.
bool isFixedInPreRegistration(int index);

#endif
