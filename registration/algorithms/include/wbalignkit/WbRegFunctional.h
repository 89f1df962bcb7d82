#ifndef WBALIGNKIT_WBREGFUNCTIONAL_H
#define WBALIGNKIT_WBREGFUNCTIONAL_H

#include "wbalignkit/WbAlignKitExport.h"
#include "wblib/WbDArray.h"
#include "wblib/WbVec.h"

class WbRegMetric;
class WbRegOptimizerCallback;
class WbRegParametricTransform;

// The cost function of one resolution level: evaluates its metric for the
// current parameters of the transform; larger is better. It owns the metric
// (deleted with it); the transform and the callback are not owned and must
// outlive it. A functional owns an object, so it cannot be copied.
class WBALIGNKIT_EXPORT WbRegFunctional {
 public:
  WbRegFunctional(WbRegParametricTransform* transform, WbRegMetric* metric, WbRegOptimizerCallback* callback);
  WbRegFunctional(const WbRegFunctional&) = delete;
  WbRegFunctional& operator=(const WbRegFunctional&) = delete;
  virtual ~WbRegFunctional();

  virtual double estimateGradient(WbDVector<double>& gradient, double step, bool keepAll) = 0;
  virtual double evaluate() = 0;
  // evaluate() here.
  virtual double evaluateAndCache();
  // evaluate() here; the arguments are not used.
  virtual double evaluateIncremental(int index, double value);
  // True, the vector untouched, here.
  virtual bool gradient(WbDVector<double>& gradient);
  // Hands the model's extents to the transform's computeParamStep; a null
  // transform is ignored.
  virtual void initTransform(WbRegParametricTransform* transform);
  virtual void setTransform(WbRegParametricTransform* transform);

  void setScale(double scale) { this->scale = scale; }
  WbRegParametricTransform* getTransform() { return transform; }
  // The model's extents along x, y and z, which the subclass sets.
  WbVec3f* getModelSize() { return &modelSize; }
  WbRegMetric* getMetric() { return metric; }

 protected:
  WbVec3f modelSize;
  WbRegMetric* metric;
  WbRegParametricTransform* transform;
  double scale;
  WbRegOptimizerCallback* callback;
};

#endif
