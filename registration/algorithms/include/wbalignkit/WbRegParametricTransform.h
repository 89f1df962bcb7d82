#ifndef WBALIGNKIT_WBREGPARAMETRICTRANSFORM_H
#define WBALIGNKIT_WBREGPARAMETRICTRANSFORM_H

#include "wbalignkit/WbAlignKitExport.h"
#include "wblib/WbDArray.h"
#include "wblib/WbVec.h"

// A transform described by a vector of parameters, with one probe step per
// parameter. The size and meaning of the vector belong to the subclass; the
// optimizers move its first numActiveParameters() entries.
class WBALIGNKIT_EXPORT WbRegParametricTransform {
 public:
  WbRegParametricTransform();
  WbRegParametricTransform(const WbRegParametricTransform&) = default;
  WbRegParametricTransform& operator=(const WbRegParametricTransform&) = default;
  virtual ~WbRegParametricTransform();

  // A new inverse transform owned by the caller; null when there is none.
  virtual WbRegParametricTransform* makeInverse();
  // Brings derived state up to date after the parameters changed.
  virtual void updateTransform() = 0;
  virtual int numParameters() = 0;
  // The number of leading parameters being optimised.
  virtual int numActiveParameters() = 0;
  // The probe step of one parameter for a model of the given extents.
  virtual double parameterStep(int index, const WbVec3d& modelSize) = 0;
  // Prepares the steps for a model of the given extents; nothing here.
  virtual void computeParamStep(WbVec3d* modelSize);

  WbDVector<double>& getParameters() { return parameters; }
  const WbDVector<double>& getParameters() const { return parameters; }
  const WbDVector<double>& getParamStep() const { return paramStep; }

  static double radToDeg(double x) { return x * 57.29577951308232; }
  static double degToRad(double x) { return x * 0.017453292519943295; }

 protected:
  WbDVector<double> parameters;
  WbDVector<double> paramStep;
};

#endif
