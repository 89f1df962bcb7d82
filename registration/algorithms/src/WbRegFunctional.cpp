#include "wbalignkit/WbRegFunctional.h"

#include "wbalignkit/WbRegMetric.h"
#include "wbalignkit/WbRegParametricTransform.h"

WbRegFunctional::WbRegFunctional(WbRegParametricTransform* transform, WbRegMetric* metric,
                                 WbRegOptimizerCallback* callback)
    : modelSize(), metric(metric), transform(transform), scale(0.0), callback(callback) {}

WbRegFunctional::~WbRegFunctional() { delete metric; }

double WbRegFunctional::evaluateAndCache() { return evaluate(); }

double WbRegFunctional::evaluateIncremental(int, double) { return evaluate(); }

bool WbRegFunctional::gradient(WbDVector<double>&) { return true; }

void WbRegFunctional::initTransform(WbRegParametricTransform* t) {
  if (t == nullptr) return;
  WbVec3d size(modelSize);
  t->computeParamStep(&size);
}

void WbRegFunctional::setTransform(WbRegParametricTransform* t) { transform = t; }
