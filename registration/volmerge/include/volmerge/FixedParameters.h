#ifndef VOLMERGE_FIXEDPARAMETERS_H
#define VOLMERGE_FIXEDPARAMETERS_H

#include "volmerge/VolmergeExport.h"

class WbRegOptimizerCallback;

// The affine parameters (AffineTransform's numbering) that a run holds
// fixed, shared by the gradient estimate and the optimizers.

// Implemented by the optimizer callback of a run that knows whether it is in
// the in-plane pre-registration (VolmergePrivate), next to its base
// WbRegOptimizerCallback.
class VOLMERGE_EXPORT PreRegistrationState {
public:
  virtual ~PreRegistrationState();
  virtual bool isPreRegistration() const = 0;
};

// True when `callback` implements PreRegistrationState and answers true;
// false for null and for every other callback.
VOLMERGE_EXPORT bool inPreRegistration(WbRegOptimizerCallback* callback);

// Fixed by the registration dimension (the axis an in-plane run leaves
// out): 0 fixes 0, 4, 5, 6, 9, 10; 1 fixes 1, 3, 5, 7, 9, 11; 2 fixes 2, 3,
// 4, 8, 10, 11; 4 fixes 3, 4, 8, 10, 11; 3 and any other value nothing.
VOLMERGE_EXPORT bool isFixedByDimension(int index, int registrationDimension);

// Fixed during a pre-registration, which keeps only the rotation about z
// free: 3, 4, 8, 10, 11.
VOLMERGE_EXPORT bool isFixedInPreRegistration(int index);

#endif
