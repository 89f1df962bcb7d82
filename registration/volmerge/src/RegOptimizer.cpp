#include "RegOptimizer.h"

#include <algorithm>

#include "VolmergeRunCallback.h"
#include "wbalignkit/WbRegFunctional.h"
#include "wbalignkit/WbRegParametricTransform.h"

bool RegOptimizer::interruptRequested() {
  return callback != nullptr && callback->checkForInterrupt();
}

VolmergeRunCallback* RegOptimizer::runCallback() const {
  return dynamic_cast<VolmergeRunCallback*>(callback);
}

bool RegOptimizer::inPreRegistration() const {
  const VolmergeRunCallback* run = runCallback();
  return run != nullptr && run->isPreRegistration();
}

float RegOptimizer::progressWeight() const {
  return numSteps > 1 ? 1.0f / static_cast<float>(numSteps) : 1.0f;
}

float RegOptimizer::progressOffset() const {
  if (numSteps <= 1) return 0.0f;
  return std::max(0.0f, static_cast<float>(currentStep - 1) * progressWeight());
}

std::vector<double> RegOptimizer::parameterScales(int n) {
  const WbVec3d size(*functional->getModelSize());
  std::vector<double> scales(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) scales[static_cast<std::size_t>(i)] = transform->parameterStep(i, size);
  return scales;
}

std::vector<double> RegOptimizer::saveParameters(int n) const {
  const WbDVector<double>& p = transform->getParameters();
  return std::vector<double>(p.begin(), p.begin() + n);
}

void RegOptimizer::restoreParameters(const std::vector<double>& saved) {
  WbDVector<double>& p = transform->getParameters();
  std::copy(saved.begin(), saved.end(), p.begin());
}

bool isFixedByDimension(int registrationDimension, int index) {
  switch (registrationDimension) {
    case 0: return index == 0 || index == 4 || index == 5 || index == 6 || index == 9 || index == 10;
    case 1: return index == 1 || index == 3 || index == 5 || index == 7 || index == 9 || index == 11;
    case 2: return index == 2 || index == 3 || index == 4 || index == 8 || index == 10 || index == 11;
    case 4: return isFixedInPreRegistration(index);
    default: return false;
  }
}

bool isFixedInPreRegistration(int index) {
  return index == 3 || index == 4 || index == 8 || index == 10 || index == 11;
}

bool isCommonScaleStage(WbRegParametricTransform* t, int activeParameters) {
  return activeParameters == 7 && t != nullptr && t->numParameters() == 15;
}
