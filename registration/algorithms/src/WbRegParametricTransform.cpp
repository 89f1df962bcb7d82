#include "wbalignkit/WbRegParametricTransform.h"

WbRegParametricTransform::WbRegParametricTransform() = default;

WbRegParametricTransform::~WbRegParametricTransform() {
  paramStep.release();
  parameters.release();
}

WbRegParametricTransform* WbRegParametricTransform::makeInverse() { return nullptr; }

void WbRegParametricTransform::computeParamStep(WbVec3d*) {}
