#include "RegOptimizer.h"

#include <algorithm>

#include "volmerge/AffineTransform.h"
#include "wbalignkit/WbRegFunctional.h"
#include "wbalignkit/WbRegOptimizerCallback.h"
#include "wbalignkit/WbRegParametricTransform.h"

bool RegOptimizer::interruptRequested() {
  return callback != nullptr && callback->checkForInterrupt();
}

void RegOptimizer::report(float fraction, double value) {
  if (callback == nullptr) return;
  callback->progress = fraction;
  callback->energy = static_cast<float>(value);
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

bool isCommonScaleStage(WbRegParametricTransform* t, int activeParameters) {
  return activeParameters == 7 && dynamic_cast<AffineTransform*>(t) != nullptr;
}
