#ifndef WBALIGNKIT_WBVOXELREGISTRATION_H
#define WBALIGNKIT_WBVOXELREGISTRATION_H

#include <QString>

#include "wbalignkit/WbAlignKitExport.h"
#include "wbalignkit/WbOptimizer.h"
#include "wbalignkit/WbRegMetric.h"
#include "wbalignkit/WbRegTypes.h"
#include "wblib/WbBox.h"
#include "wblib/WbDArray.h"
#include "wblib/WbMat4.h"
#include "wblib/WbVec.h"

class WbProgressInterface;
class WbRegFunctional;
class WbRegOptimizerCallback;
class WbRegParametricTransform;
// The volume descriptor of the concrete engine; only pointers to it pass
// through this interface.
class TypedData;

// The abstract driver of a multi-resolution registration of a model volume
// onto a reference volume. It owns the optimizer, the stack of per-level
// functionals (the coarsest on top) and the transform; the callback belongs
// to the caller. A run (doRegistration) is initRegistration, the levels from
// the coarsest to the finest, and doneRegistration, which writes the elapsed
// time into the message and releases the optimizer and the functionals; the
// transform and the settings remain for the next run. A registration owns
// objects, so it cannot be copied.
//
// The schedule: with N levels, initial step a and final step b, the lower
// step g is b * (N * (sampleFactor - 1)) and the steps shrink level by level
// (a by 0.6, 0.55, ... down to 0.2; g by (sampleFactor - 1) * b), unless
// b > a (g = a) or g >= a (g = b), when they stay. The last
// trunc(refineLevels) + skipFinest levels (never the coarsest) each get a
// fresh optimizer from replaceOptimizer with tolerance * 10^k, k counting the
// replacements, and start from a / 1024 but not below b. With skipFinest the
// finest level is dropped unevaluated.
//
// Interruption (through the progress interface, or a level that fails)
// ends the run with false after doneRegistration has run: nothing is left
// behind but the transform, and the next run starts afresh.
class WBALIGNKIT_EXPORT WbVoxelRegistration {
 public:
  // `callback` must not be null: its watch times every run.
  explicit WbVoxelRegistration(WbRegOptimizerCallback* callback);
  WbVoxelRegistration(const WbVoxelRegistration&) = delete;
  WbVoxelRegistration& operator=(const WbVoxelRegistration&) = delete;
  virtual ~WbVoxelRegistration();

  virtual bool doRegistration(double initialStep, double finalStep, int skipFinest, float refineLevels,
                              WbOptimizer::OptimizerType type, QString& message, WbProgressInterface* progress);
  // Starts the watch, makes a new functional stack, computes the coverage,
  // then createFunctionals() and createOptimizer(type).
  virtual bool initRegistration(WbOptimizer::OptimizerType type, WbProgressInterface* progress);
  // Writes the elapsed time into `message`, deletes the optimizer and every
  // functional left on the stack, and ends the run. The functional of the
  // level being run is off the stack: the driver (or the level that gave
  // up) deletes it.
  virtual void doneRegistration(QString& message);
  // One level: enterResolution, the optimizer's optimize(step, lowerStep),
  // doneResolution, repeated until doneResolution answers non-zero. Returns
  // false on an interruption through `progress`.
  //
  // An override that fails may either leave `functional` and the run to the
  // driver (which deletes the functional and runs doneRegistration), or
  // delete `functional` itself and run doneRegistration before it returns;
  // the driver sees which from whether the run is still open.
  virtual bool doResolution(int level, int levels, WbRegFunctional* functional, double step, double lowerStep,
                            int skipFinest, QString& message, WbProgressInterface* progress);
  virtual void enterResolution(int level, int levels, int skipFinest, WbRegFunctional* functional);
  // 1 here: a level is finished after one optimizer run.
  virtual int doneResolution(int level, int levels);

  // Builds the levels and pushes one functional per level onto the stack,
  // the finest first.
  virtual void createFunctionals() = 0;
  // Installs the optimizer of the given type into `optimizer` (or none).
  virtual void createOptimizer(WbOptimizer::OptimizerType type) = 0;
  virtual double evaluateCurrentTransform() = 0;
  virtual void sortAxesByVoxelSize(WbVec3d& voxelSize, int order[3], int which, int registrationDimension) = 0;
  virtual void createTransform() = 0;
  virtual void buildResolutionLevels(WbDArray<WbDArray<TypedData*>>& referenceLevels, WbVec3i& coarsest,
                                     QString& message, WbDArray<WbDArray<TypedData*>>& modelLevels) = 0;
  virtual void setModelTransform(const WbMat4<float>& matrix) = 0;
  virtual WbMat4<float> getModelTransform() = 0;
  virtual WbBoundingBox getReferenceBox() = 0;
  virtual WbBoundingBox getModelBox() = 0;
  // Deletes the optimizer and installs (and returns) a new one.
  virtual WbOptimizer* replaceOptimizer(double tolerance, double stepFactor) = 0;

  void setInterpolator(const WbRegInterpolator& interpolator) { this->interpolator = interpolator; }
  void setDataClass(WbRegDataClass reference, WbRegDataClass model) {
    referenceDataClass = reference;
    modelDataClass = model;
  }
  void setNumThreads(int n) { numThreads = n; }
  void setSampleFactor(int f) { sampleFactor = f; }
  // 0, 1 or 2: the axis an in-plane registration leaves out; 3 or more: a
  // full 3-D registration; -1: unset.
  void setRegistrationDimension(int d) { registrationDimension = d; }
  void setStepFactor(double f) { stepFactor = f; }
  void setExtensiveSearch(bool on) { extensiveSearch = on; }
  void setTolerance(float t) { tolerance = t; }
  void setMetricType(WbRegMetric::MetricType type) { metricType = type; }
  void setThresholdOutside(float t) { thresholdOutside = t; }
  void setReferenceHistoValues(float min, float max) {
    referenceHistoMin = min;
    referenceHistoMax = max;
  }
  void setModelHistoValues(float min, float max) {
    modelHistoMin = min;
    modelHistoMax = max;
  }
  void setNumBins(int reference, int model) {
    referenceBins = reference;
    modelBins = model;
  }
  void setCoarsestResolution(const WbVec3i& coarsest) { coarsestResolution = coarsest; }
  void setLocalizer(bool on) { localizer = on; }
  void setUseExistingData(bool on) { useExistingData = on; }

  float getLastEnergy() const { return lastEnergy; }
  WbRegParametricTransform* getTransform() { return transform; }
  WbRegFunctional* getCurrentFunctional() { return currentFunctional; }
  double getMaxCoverage() const { return maxCoverage; }
  void deleteTransform();

  // "elapsed time: %1 seconds" below 1000 s (two decimals), else "elapsed
  // time: %1 h, %2 min, %3 seconds" from the total rounded to whole seconds.
  static QString elapsedTimeText(float seconds);

 protected:
  // maxCoverage = V(model box) / V(reference box) when the reference volume
  // is positive and at least the model's; otherwise unchanged. An in-plane
  // registration leaves its axis out of both volumes.
  void calculateMaxCoverage();
  // True between initRegistration and doneRegistration.
  bool runOpen() const { return functionals != nullptr; }
  // Deletes the objects of a run: the current functional while the run is
  // open, the optimizer and the functional stack. The one release path of
  // the run's objects, for the end of a run and for destructors (a
  // subclass whose functionals refer to its own members calls it first).
  void releaseRunObjects();

  WbRegOptimizerCallback* callback;
  WbOptimizer* optimizer;
  WbDArray<WbRegFunctional*>* functionals;
  WbRegFunctional* currentFunctional;
  WbRegParametricTransform* transform;
  WbRegInterpolator interpolator;
  WbRegDataClass referenceDataClass;
  WbRegDataClass modelDataClass;
  int numThreads;
  int sampleFactor;
  double maxCoverage;
  int registrationDimension;
  float lastEnergy;
  double stepFactor;
  bool extensiveSearch;
  float tolerance;
  WbRegMetric::MetricType metricType;
  float thresholdOutside;
  float referenceHistoMin, referenceHistoMax;
  float modelHistoMin, modelHistoMax;
  int referenceBins, modelBins;
  WbVec3i coarsestResolution;
  bool localizer;
  bool useExistingData;

 private:
  // Ends a run that a level stopped: whatever the level left is released
  // and, if the level did not, doneRegistration runs.
  void abortRun(QString& message);
};

#endif
