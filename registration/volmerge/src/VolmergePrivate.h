#ifndef VOLMERGE_VOLMERGEPRIVATE_H
#define VOLMERGE_VOLMERGEPRIVATE_H

#include <QString>
#include <memory>

#include "AffineRegistration.h"
#include "volmerge/KpVolmerge.h"
#include "volmerge/RunSettings.h"
#include "volmerge/VolumeSlot.h"
#include "wbalignkit/WbRegOptimizerCallback.h"

// The state behind KpVolmerge: the registration engine, both volumes (as
// handed in and as the engine works on them), the stored model transform
// and the caller's progress function. It is the engine's callback: the
// optimizers' progress reports reach the progress function through
// checkForInterrupt, and a stop request, once made, is kept for the
// object's life.
class VolmergePrivate : public WbRegOptimizerCallback {
public:
  VolmergePrivate();
  ~VolmergePrivate() override;
  VolmergePrivate(const VolmergePrivate&) = delete;
  VolmergePrivate& operator=(const VolmergePrivate&) = delete;

  // Calls the end-of-run hook of the transform and answers the interrupt
  // check (so the progress function hears the end of the run).
  bool transformUpdated(WbRegParametricTransform* transform) override;
  // True once the progress function asked to stop (it is then not called
  // again); otherwise calls it with the progress in percent and the value.
  bool checkForInterrupt() override;
  void reportValues() override {}

  bool setProgressCallback(KpVolmerge::ProgressFunction function);
  void setNumThreads(unsigned int n);
  unsigned int numThreads() const { return threads; }
  // KpVolmerge's metric choice, from here on a RegistrationMetric; a value
  // outside the enumeration changes nothing.
  void setMetricType(KpVolmerge::MetricType type);
  RegistrationMetric metricType() const { return metric; }

  bool setReference(const WbVec3i& dims, const WbBox3f& box, const WbBox3i& roi, void* data, WbPrimType type,
                    int factor);
  bool setModel(const WbVec3i& dims, const WbBox3f& box, const WbBox3i& roi, void* data, WbPrimType type, int factor);
  const WbVec3i& referenceDims() const;
  const WbBox3f& referenceBoundingBox() const;
  const WbVec3i& modelDims() const;
  const WbBox3f& modelBoundingBox() const;

  bool setTransform(const WbMat4<float>& matrix);
  bool getTransform(WbMat4<float>& matrix) const;
  void alignCenters();
  bool preRegistration(const WbVec2f& steps, const WbVec3i& coarsest, int mode);
  bool doRegistration(const WbVec2f& steps, const WbVec3i& coarsest, const WbVec4i& stages, bool skipFinest);
  bool getEncompassingBox(WbBox3i& box);
  bool resampling(void* out);

  AffineRegistration& engine() { return *registration; }

private:
  bool bothHeld() const { return reference.isHeld() && model.isHeld(); }
  // Steps positive and finite, coarsest resampling at least 1 per axis;
  // otherwise false with a message naming `operation`.
  bool checkRunSettings(const WbVec2f& steps, const WbVec3i& coarsest, const char* operation);
  // Coarsest resampling and the two value ranges for the engine; the
  // settings of a run of `kind`, for the dimension the working volumes'
  // flat axes allow, and the engine's 3-D flag from their dimension.
  void prepareRegistrationInput(const WbVec3i& coarsest, RunKind kind);
  // The result of a run: false with the engine's message when it failed,
  // and false with "interrupted" when the progress function stopped it
  // before every level had run.
  bool finishRun(bool ok, const QString& message, const char* operation);
  // The box of both volumes as placed now; false, with the error text set,
  // when it lies beyond the int range.
  bool currentEncompassingBox(WbBox3i& box, const char* operation) const;

  KpVolmerge::ProgressFunction progressFunction = nullptr;
  // Declared before the engine, so that the engine goes first.
  VolumeSlot reference;
  VolumeSlot model;
  std::unique_ptr<AffineRegistration> registration;
  WbMat4<float> modelTransform;
  unsigned int threads = 1;
  RegistrationMetric metric = RegistrationMetric::CorrelationRatio;
};

#endif
