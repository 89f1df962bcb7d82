#ifndef WBALIGNKIT_WBREGOPTIMIZERCALLBACK_H
#define WBALIGNKIT_WBREGOPTIMIZERCALLBACK_H

#include "wbalignkit/WbAlignKitExport.h"
#include "wblib/WbWatch.h"

class WbRegParametricTransform;

// What a registration run reports through: a stopwatch for the whole run,
// the latest functional value and progress fraction (written by the
// optimizers and searches before they ask checkForInterrupt), and the flag a
// subclass sets once its user asked to stop. The caller of a registration
// owns the callback, which outlives the run.
class WBALIGNKIT_EXPORT WbRegOptimizerCallback {
 public:
  WbRegOptimizerCallback();
  WbRegOptimizerCallback(const WbRegOptimizerCallback&) = default;
  WbRegOptimizerCallback& operator=(const WbRegOptimizerCallback&) = default;
  virtual ~WbRegOptimizerCallback();

  // Called at the end of a run with the registration's transform.
  virtual bool transformUpdated(WbRegParametricTransform* transform) = 0;
  // True when the run must stop; false here.
  virtual bool checkForInterrupt();
  virtual void reportValues() = 0;

  bool interrupted;
  WbWatch watch;   // started when a run begins, read when it ends
  float energy;    // latest functional value
  float progress;  // latest progress fraction, 0 to 1
};

#endif
