#ifndef VOLMERGE_VOLMERGERUNCALLBACK_H
#define VOLMERGE_VOLMERGERUNCALLBACK_H

#include "wbalignkit/WbRegOptimizerCallback.h"

// The callback of a volume registration run. Besides the base's interrupt
// check it takes the optimizers' progress and value reports (the `progress`
// and `energy` fields, which the interrupt check hands to the user) and says
// whether the in-plane pre-registration is running, during which the
// rotations about x and y, the z scale and the shears that mix z in stay
// fixed. The implementation object of KpVolmerge is the one such callback;
// the optimizers and the functional see only this interface.
class VolmergeRunCallback : public WbRegOptimizerCallback {
public:
  virtual bool isPreRegistration() const = 0;
};

#endif
