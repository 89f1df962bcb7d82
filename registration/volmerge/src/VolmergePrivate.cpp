#include "VolmergePrivate.h"

#include <cmath>
#include <exception>

#include "LastError.h"
#include "ModelResampling.h"
#include "volmerge/AffineTransform.h"
#include "volmerge/TransformRule.h"
#include "volmerge/TypedData.h"
#include "wblib/WbCPU.h"

namespace {

const WbVec3i kNoDims(0, 0, 0);
const WbBox3f kNoBox;

}  // namespace

VolmergePrivate::VolmergePrivate() : registration(std::make_unique<AffineRegistration>(this)) {
  AffineRegistration& r = *registration;
  r.setNumThreads(1);
  r.setNumBins(256, 256);
  r.setThresholdOutside(0.2f);
  r.setLocalizer(false);
  r.setExtensiveSearch(false);
  r.setInterpolator(WbRegInterpolator(WbRegInterpolator::Linear));
  r.setSampleFactor(2);
  r.setDataClass(WbRegGreyData, WbRegGreyData);
  r.setTolerance(1e-4f);
}

VolmergePrivate::~VolmergePrivate() {
  registration.reset();
}

bool VolmergePrivate::transformUpdated(WbRegParametricTransform* transform) {
  if (transform != nullptr) transform->updateTransform();
  return checkForInterrupt();
}

bool VolmergePrivate::checkForInterrupt() {
  if (interrupted) return true;
  if (progressFunction == nullptr) return false;
  bool stop = false;
  progressFunction(progress * 100.0f, energy, stop);
  interrupted = stop;
  return interrupted;
}

bool VolmergePrivate::setProgressCallback(KpVolmerge::ProgressFunction function) {
  if (function == nullptr) return false;
  progressFunction = function;
  return true;
}

void VolmergePrivate::setNumThreads(unsigned int n) {
  const unsigned int cpus = static_cast<unsigned int>(WbCPU.getMaxThreadCount());
  if (n == 0)
    threads = 1;
  else if (n > 4u * cpus)
    threads = cpus;
  else
    threads = n;
  registration->setNumThreads(static_cast<int>(threads));
}

void VolmergePrivate::setMetricType(KpVolmerge::MetricType type) {
  switch (type) {
    case KpVolmerge::NormMutualInformation: metric = RegistrationMetric::NormMutualInformation; break;
    case KpVolmerge::CorrelationRatio: metric = RegistrationMetric::CorrelationRatio; break;
    case KpVolmerge::NormMutualInformationAlt: metric = RegistrationMetric::NormMutualInformationAlt; break;
    default: break;
  }
}

bool VolmergePrivate::setReference(const WbVec3i& dims, const WbBox3f& box, const WbBox3i& roi, void* data,
                                   WbPrimType type, int factor) {
  // The engine must not hold the descriptors the slot is about to release.
  registration->setReferenceVolume(nullptr);
  WbString error;
  if (!reference.set(QStringLiteral("setReference"), dims, box, roi, data, type, downsamplingDivisor(factor),
                     static_cast<int>(threads), error)) {
    setLastError(error);
    return false;
  }
  registration->setReferenceVolume(reference.working());
  return true;
}

bool VolmergePrivate::setModel(const WbVec3i& dims, const WbBox3f& box, const WbBox3i& roi, void* data, WbPrimType type,
                               int factor) {
  registration->setModelVolume(nullptr);
  WbString error;
  if (!model.set(QStringLiteral("setModel"), dims, box, roi, data, type, downsamplingDivisor(factor),
                 static_cast<int>(threads), error)) {
    setLastError(error);
    return false;
  }
  model.working()->setTransform(modelTransform);
  registration->setModelVolume(model.working());
  return true;
}

const WbVec3i& VolmergePrivate::referenceDims() const {
  return reference.isHeld() ? reference.input()->dims : kNoDims;
}
const WbBox3f& VolmergePrivate::referenceBoundingBox() const {
  return reference.isHeld() ? reference.input()->worldBox : kNoBox;
}
const WbVec3i& VolmergePrivate::modelDims() const {
  return model.isHeld() ? model.input()->dims : kNoDims;
}
const WbBox3f& VolmergePrivate::modelBoundingBox() const {
  return model.isHeld() ? model.input()->worldBox : kNoBox;
}

bool VolmergePrivate::setTransform(const WbMat4<float>& matrix) {
  // Only elements that are not finite are refused; a singular matrix is
  // stored as given.
  if (volmerge::transformProblem(matrix) == volmerge::TransformProblem::NotFinite) {
    setLastError(QStringLiteral("KpVolmerge::setTransform(): the matrix has an element that is not a finite number"));
    return false;
  }
  modelTransform = matrix;
  if (model.isHeld()) model.working()->setTransform(matrix);
  return true;
}

bool VolmergePrivate::getTransform(WbMat4<float>& matrix) const {
  matrix = model.isHeld() ? model.working()->transform : modelTransform;
  return true;
}

void VolmergePrivate::alignCenters() {
  registration->computeCenterAlignment();
}

bool VolmergePrivate::checkRunSettings(const WbVec2f& steps, const WbVec3i& coarsest, const char* operation) {
  const QString name = QString::fromLatin1(operation);
  for (int i = 0; i < 2; ++i)
    if (!(std::isfinite(steps[i]) && steps[i] > 0.0f)) {
      setLastError(QStringLiteral("KpVolmerge::%1(): the optimizer steps must be positive finite numbers (got %2, %3)")
                       .arg(name)
                       .arg(static_cast<double>(steps[0]))
                       .arg(static_cast<double>(steps[1])));
      return false;
    }
  for (int a = 0; a < 3; ++a)
    if (coarsest[a] < 1) {
      setLastError(QStringLiteral("KpVolmerge::%1(): the coarsest resampling must be at least 1 on every axis "
                                  "(got %2, %3, %4)")
                       .arg(name)
                       .arg(coarsest[0])
                       .arg(coarsest[1])
                       .arg(coarsest[2]));
      return false;
    }
  return true;
}

void VolmergePrivate::prepareRegistrationInput(const WbVec3i& coarsest, RunKind kind) {
  int d = 3;
  const TypedData* r = reference.working();
  const TypedData* m = model.working();
  for (int a = 0; a < 3; ++a)
    if (r->dims[a] == 1) d = d == 3 ? a : -1;
  for (int a = 0; a < 3; ++a)
    if (m->dims[a] == 1) {
      if (d == 3)
        d = a;
      else if (d != a)
        d = -1;
    }
  AffineRegistration& e = *registration;
  // The run's dimension is decided here, once: the engine's 3-D flag follows
  // it, so that the engine has nothing left to resolve.
  const RunSettings settings = makeRunSettings(metric, kind, d);
  e.setRunSettings(settings);
  e.set3DRegistrationFlag(settings.dimension == 3);
  e.setCoarsestResolution(coarsest);
  float lo = 0.0f, hi = 0.0f;
  r->getRange(lo, hi);
  e.setReferenceHistoValues(lo, hi);
  m->getRange(lo, hi);
  e.setModelHistoValues(lo, hi);
}

bool VolmergePrivate::finishRun(bool ok, const QString& message, const char* operation) {
  if (registration->stoppedEarly()) {
    setLastError(
        QStringLiteral("KpVolmerge::%1(): the registration was interrupted").arg(QString::fromLatin1(operation)));
    return false;
  }
  if (ok) return true;
  QString text = registration->lastBuildError();
  if (text.isEmpty()) text = message;
  if (text.isEmpty())
    text = QStringLiteral("KpVolmerge::%1(): the registration could not be run").arg(QString::fromLatin1(operation));
  setLastError(text);
  return false;
}

bool VolmergePrivate::preRegistration(const WbVec2f& steps, const WbVec3i& coarsest, int mode) {
  if (!bothHeld()) {
    setLastError(QStringLiteral("No model specified before calling pre-registration."));
    return false;
  }
  if (!checkRunSettings(steps, coarsest, "preRegistration")) return false;
  WbDArray<int> stages;
  stages.append(6);
  stages.append(-1);
  AffineRegistration& e = *registration;
  e.setNumberDOFs(stages);
  e.setTolerance(1e-4f);
  const bool inPlane = mode == 3;
  prepareRegistrationInput(coarsest, inPlane ? RunKind::InPlanePreRegistration : RunKind::PreRegistration);
  const WbOptimizer::OptimizerType type = inPlane ? WbOptimizer::Gradient : WbOptimizer::AggressiveDirection;
  energy = 0.0f;
  progress = 0.0f;
  QString message;
  const bool ok =
      e.registerWithInPlaneRotation(mode, steps[0], steps[1], 0, inPlane ? 0.0f : 2.0f, type, message, nullptr);
  return finishRun(ok, message, "preRegistration");
}

bool VolmergePrivate::doRegistration(const WbVec2f& steps, const WbVec3i& coarsest, const WbVec4i& flags,
                                     bool skipFinest) {
  if (!bothHeld()) {
    setLastError(QStringLiteral("No model specified before calling doRegistration."));
    return false;
  }
  static const int kStages[4] = {6, 7, 9, 12};
  int selected = 0;
  for (int i = 0; i < 4; ++i)
    if (flags[i] == 1) ++selected;
  if (selected == 0) {
    setLastError(
        QStringLiteral("KpVolmerge::doRegistration(): no degree-of-freedom stage selected "
                       "(dofStages holds no 1)"));
    return false;
  }
  if (!checkRunSettings(steps, coarsest, "doRegistration")) return false;
  WbDArray<int> stages;
  for (int i = 0; i < 4; ++i)
    if (flags[i] == 1) stages.append(kStages[i]);
  stages.append(-1);
  AffineRegistration& e = *registration;
  e.setNumberDOFs(stages);
  e.setTolerance(1e-4f);
  prepareRegistrationInput(coarsest, RunKind::Registration);
  energy = 0.0f;
  progress = 0.0f;
  QString message;
  const bool ok = e.doRegistration(steps[0], steps[1], skipFinest ? 1 : 0, 1.0f, WbOptimizer::AggressiveDirection,
                                   message, nullptr);
  return finishRun(ok, message, "doRegistration");
}

bool VolmergePrivate::currentEncompassingBox(WbBox3i& box, const char* operation) const {
  const TypedData& r = *reference.input();
  const TypedData& m = *model.input();
  const std::optional<WbBox3i> both =
      encompassingBox(r.boundingBox.box3f(), r.voxelSize, m.boundingBox.box3f(), model.working()->transform);
  if (!both) {
    setLastError(QStringLiteral("KpVolmerge::%1(): the box holding both volumes lies beyond the int range of "
                                "voxel indices")
                     .arg(QString::fromLatin1(operation)));
    return false;
  }
  box = *both;
  return true;
}

bool VolmergePrivate::getEncompassingBox(WbBox3i& box) {
  if (!bothHeld()) {
    setLastError(QStringLiteral("No model specified before calling getEncompassingBox."));
    return false;
  }
  return currentEncompassingBox(box, "getEncompassingBox");
}

bool VolmergePrivate::resampling(void* out) {
  if (!bothHeld()) {
    setLastError(QStringLiteral("No model specified before calling resampling."));
    return false;
  }
  if (out == nullptr) {
    setLastError(QStringLiteral("KpVolmerge::resampling(): no output buffer"));
    return false;
  }
  const TypedData& m = *model.input();
  const ResampleModel source{m.data, m.dims, m.boundingBox.box3f(), m.voxelSize};
  WbBox3i box;
  if (!currentEncompassingBox(box, "resampling")) return false;
  WbMat4<float> placement;
  getTransform(placement);
  resampleModel(out, box, source, placement, static_cast<int>(threads));
  return true;
}
