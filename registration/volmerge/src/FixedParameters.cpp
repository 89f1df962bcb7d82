#include "volmerge/FixedParameters.h"

#include "wbalignkit/WbRegOptimizerCallback.h"

PreRegistrationState::~PreRegistrationState() = default;

bool inPreRegistration(WbRegOptimizerCallback* callback) {
  const auto* state = dynamic_cast<const PreRegistrationState*>(callback);
  return state != nullptr && state->isPreRegistration();
}

bool isFixedByDimension(int index, int registrationDimension) {
  static constexpr int fixed[5][6] = {
      {0, 4, 5, 6, 9, 10}, {1, 3, 5, 7, 9, 11}, {2, 3, 4, 8, 10, 11}, {-1, -1, -1, -1, -1, -1}, {3, 4, 8, 10, 11, -1}};
  if (registrationDimension < 0 || registrationDimension > 4) return false;
  for (int f : fixed[registrationDimension])
    if (f == index) return true;
  return false;
}

bool isFixedInPreRegistration(int index) {
  return index == 3 || index == 4 || index == 8 || index == 10 || index == 11;
}
