#ifndef VOLMERGE_AGGRESSIVEDIRECTIONOPTIMIZER_H
#define VOLMERGE_AGGRESSIVEDIRECTIONOPTIMIZER_H

#include "RegOptimizer.h"
#include "volmerge/RunSettings.h"

// The step schedule of one optimize call: `sizes` step sizes from `first`
// down by `factor` each, and the progress increment per size (percent).
struct AggressiveSchedule {
  int sizes = 0;        // H + 1; nothing is optimised when below 1
  double factor = 0.5;  // the ratio between successive sizes
  double first = 0.0;   // the first step size
  int progressIncrement = 0;
};
// H = trunc(ln(final / initial) / ln(stepFactor)); H + 1 sizes; factor
// (final / initial)^(1 / H), or 0.5 when H is 0. A schedule whose ratio or
// factor gives no finite H has no sizes.
AggressiveSchedule aggressiveSchedule(double initialStep, double finalStep, double stepFactor);

// Climbs the functional over the transform's active parameters. Each pass
// probes every free parameter on both sides at the current step, then
// follows the direction that combines the probe differences while the value
// rises and refines along it with shrinking multiples; a pass without gain
// moves on to the next, smaller step. The run settings' fixed parameters
// are never probed or moved.
class AggressiveDirectionOptimizer : public RegOptimizer {
public:
  AggressiveDirectionOptimizer(WbRegOptimizerCallback* callback, double stepFactor, int fullRefinement,
                               double thresholdFraction, const RunSettings& settings);

  void optimize(double initialStep, double finalStep) override;

  // The factor the next optimize call starts from.
  double getStepFactor() const { return stepFactor; }

private:
  double stepFactor;
  double thresholdFraction;
  int fullRefinement;
  RunSettings settings;
};

#endif
