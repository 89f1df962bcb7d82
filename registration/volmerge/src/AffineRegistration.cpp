#include "AffineRegistration.h"

#include <QCoreApplication>
#include <memory>

#include "AggressiveDirectionOptimizer.h"
#include "GradientOptimizer.h"
#include "ResolutionPyramid.h"
#include "volmerge/AffineFunctionalUniform.h"
#include "volmerge/AffineTransform.h"
#include "volmerge/TypedData.h"
#include "wbalignkit/WbRegCorrelationRatio.h"
#include "wbalignkit/WbRegNormMutualInformation.h"
#include "wbalignkit/WbRegOptimizerCallback.h"
#include "wblib/WbProgressInterface.h"

AffineRegistration::AffineRegistration(WbRegOptimizerCallback* callback)
    : WbAffineRegistration(callback), referenceVolume(nullptr), modelVolume(nullptr) {}

AffineRegistration::~AffineRegistration() {
  // The functionals still held by the base refer to the level volumes:
  // they go first.
  releaseRunObjects();
  releaseLevelVolumes();
}

void AffineRegistration::setRunSettings(const RunSettings& settings) {
  requestedSettings = settings;
  registrationDimension = settings.dimension;
}

void AffineRegistration::releaseLevelVolumes() {
  levelVolumes.clear();
}

bool AffineRegistration::initRegistration(WbOptimizer::OptimizerType type, WbProgressInterface* progress) {
  buildError.clear();
  createTransform();
  if (transform == nullptr) {
    buildError = QStringLiteral("AffineRegistration::initRegistration(): no reference or no model volume");
    return false;
  }
  if (registrationDimension < 0) return false;
  if (registrationDimension == 3 && !registration3D) {
    int axis = 0;
    for (int a = 1; a < 3; ++a)
      if (referenceVolume->dims[a] < referenceVolume->dims[axis]) axis = a;
    registrationDimension = axis;
  } else if (registrationDimension < 3 && registration3D) {
    registrationDimension = 3;
  }
  runSettings = requestedSettings;
  if (registrationDimension != runSettings.dimension) {
    runSettings.fixedParameters |= fixedParameters(registrationDimension, false);
    runSettings.dimension = registrationDimension;
  }
  const bool ok = WbAffineRegistration::initRegistration(type, progress);
  if (ok && !buildError.isEmpty()) {
    // The driver releases the functionals and the optimizer it was given.
    releaseLevelVolumes();
    return false;
  }
  return ok;
}

bool AffineRegistration::doRegistration(double initialStep, double finalStep, int skipFinest, float refineLevels,
                                        WbOptimizer::OptimizerType type, QString& message,
                                        WbProgressInterface* progress) {
  stopped = callback->interrupted;
  const bool ok =
      WbAffineRegistration::doRegistration(initialStep, finalStep, skipFinest, refineLevels, type, message, progress);
  if (callback->interrupted)
    if (auto* affine = dynamic_cast<AffineTransform*>(transform)) affine->applyToModel();
  return ok;
}

void AffineRegistration::doneRegistration(QString& message) {
  stopped = callback->interrupted;
  callback->transformUpdated(transform);
  numberDOFs.clear();
  dofIndex = 0;
  // The functionals left on the stack still point at the level volumes:
  // the base releases them first.
  WbAffineRegistration::doneRegistration(message);
  releaseLevelVolumes();
}

void AffineRegistration::enterResolution(int level, int levels, int skipFinest, WbRegFunctional*) {
  if (dofIndex >= numberDOFs.size() || numberDOFs[dofIndex] < 0) dofIndex = 0;
  if (optimizer == nullptr) return;
  const int stages = numberDOFs.isEmpty() ? 0 : numberDOFs.size() - 1;
  const int L = skipFinest == 1 && levels > 1 ? levels - 1 : levels;
  optimizer->setResolution(level, L, level * stages, L * stages);
}

bool AffineRegistration::doResolution(int level, int levels, WbRegFunctional* functional, double step, double lowerStep,
                                      int skipFinest, QString&, WbProgressInterface* progress) {
  enterResolution(level, levels, skipFinest, functional);
  // Without a stage there is nothing to optimise on this level.
  if (numberDOFs.isEmpty() || numberDOFs[0] < 0) return true;
  for (;;) {
    const int stage = numberDOFs[dofIndex];
    if (auto* affine = dynamic_cast<AffineTransform*>(transform)) affine->setActiveDOF(stage);
    if (progress != nullptr)
      progress->setStatusText(
          QCoreApplication::translate("AffineRegistration", "Registering at resolution level %1 out of %2 (DOF = %3)")
              .arg(level + 1)
              .arg(levels)
              .arg(stage));
    optimizer->optimize(step, lowerStep);
    // The driver deletes the level's functional and ends the run.
    if (progress != nullptr && progress->isInterrupted(true)) return false;
    if (doneResolution(level, levels) != 0) return true;
  }
}

int AffineRegistration::doneResolution(int, int) {
  if (optimizer != nullptr) optimizer->setResolution(-1, 0, 0, 0);
  ++dofIndex;
  return dofIndex >= numberDOFs.size() || numberDOFs[dofIndex] < 0;
}

void AffineRegistration::createFunctionals() {
  WbDArray<WbDArray<TypedData*>> referenceLevels, modelLevels;
  WbVec3i coarsest = coarsestResolution;
  QString message;
  buildResolutionLevels(referenceLevels, coarsest, message, modelLevels);
  if (!buildError.isEmpty()) return;
  for (int i = 0; i < referenceLevels.size(); ++i)
    functionals->append(createFunctional(referenceLevels[i][0], modelLevels[i][0]));
}

WbRegFunctional* AffineRegistration::createFunctionalAtResolution(WbVec3i& coarsest) {
  WbDArray<WbDArray<TypedData*>> referenceLevels, modelLevels;
  QString message;
  buildResolutionLevels(referenceLevels, coarsest, message, modelLevels);
  if (referenceLevels.isEmpty() || !buildError.isEmpty()) return nullptr;
  return createFunctional(referenceLevels.last()[0], modelLevels.last()[0]);
}

AffineFunctionalUniform* AffineRegistration::createFunctional(TypedData* referenceLevel, TypedData* modelLevel) {
  WbRegMetric* metric;
  if (runSettings.metric == RegistrationMetric::CorrelationRatio)
    metric = new WbRegCorrelationRatio(referenceHistoMin, referenceHistoMax, modelHistoMin, modelHistoMax,
                                       thresholdOutside, maxCoverage);
  else
    metric = new WbRegNormMutualInformation(referenceVolume->data.type(), modelVolume->data.type(), referenceHistoMin,
                                            referenceHistoMax, modelHistoMin, modelHistoMax, referenceBins, modelBins,
                                            thresholdOutside, maxCoverage);
  return new AffineFunctionalUniform(transform, metric, callback, referenceLevel, modelLevel, numThreads, runSettings);
}

void AffineRegistration::createOptimizer(WbOptimizer::OptimizerType type) {
  if (type == WbOptimizer::AggressiveDirection) {
    delete optimizer;
    optimizer = new AggressiveDirectionOptimizer(callback, stepFactor, 0, 0.1, runSettings);
  } else if (type == WbOptimizer::Gradient) {
    delete optimizer;
    optimizer = new GradientOptimizer(callback, static_cast<double>(tolerance), stepFactor);
  }
}

WbOptimizer* AffineRegistration::replaceOptimizer(double newTolerance, double newStepFactor) {
  delete optimizer;
  optimizer = new GradientOptimizer(callback, newTolerance, newStepFactor);
  return optimizer;
}

void AffineRegistration::createTransform() {
  delete transform;
  transform = nullptr;
  if (referenceVolume == nullptr || modelVolume == nullptr) return;
  WbDArray<TypedData*> references;
  references.append(referenceVolume);
  transform = new AffineTransform(references, modelVolume, 12);
}

WbRegParametricTransform* AffineRegistration::createTransformFromMatrix() {
  if (referenceVolume == nullptr || modelVolume == nullptr) return nullptr;
  WbDArray<TypedData*> references;
  references.append(referenceVolume);
  auto* t = new AffineTransform(references, modelVolume, 12);
  t->applyToModel();
  return t;
}

double AffineRegistration::evaluateCurrentTransform() {
  if (referenceVolume == nullptr || modelVolume == nullptr) return 0.0;
  const bool madeTransform = transform == nullptr;
  if (madeTransform) createTransform();
  calculateMaxCoverage();
  std::unique_ptr<AffineFunctionalUniform> f(createFunctional(referenceVolume, modelVolume));
  f->setFrozen(true);
  const double value = f->evaluate();
  f.reset();
  if (madeTransform) deleteTransform();
  return value;
}

void AffineRegistration::sortAxesByVoxelSize(WbVec3d& voxelSize, int order[3], int which, int dimension) {
  const TypedData* volume = which > 0 ? modelVolume : referenceVolume;
  if (volume == nullptr) return;
  voxelSize = pyramidVoxelSize(volume->boundingBox, volume->dims);
  pyramidAxisOrder(voxelSize, dimension, order);
}

void AffineRegistration::buildResolutionLevels(WbDArray<WbDArray<TypedData*>>& referenceLevels, WbVec3i& coarsest,
                                               QString&, WbDArray<WbDArray<TypedData*>>& modelLevels) {
  if (referenceVolume == nullptr || modelVolume == nullptr) return;
  WbVec3d referenceVoxel, modelVoxel;
  int order[3];
  sortAxesByVoxelSize(referenceVoxel, order, 0, registrationDimension);
  sortAxesByVoxelSize(modelVoxel, order, 1, registrationDimension);
  const std::vector<PyramidLevelFactors> plan =
      planPyramid(referenceVoxel, modelVoxel, coarsest, sampleFactor, registrationDimension, localizer);
  for (const PyramidLevelFactors& level : plan) {
    TypedData* reference = downsampleLevel(referenceVolume, level.reference);
    TypedData* model = downsampleLevel(modelVolume, level.model);
    if (reference == nullptr || model == nullptr) return;
    WbDArray<TypedData*> r, m;
    r.append(reference);
    m.append(model);
    referenceLevels.append(std::move(r));
    modelLevels.append(std::move(m));
  }
}

TypedData* AffineRegistration::downsampleLevel(TypedData* volume, const WbVec3i& factors) {
  if (factors == WbVec3i(1, 1, 1)) return volume;
  WbString error;
  VolumeCopy copy = downsampledCopy(*volume, pyramidLevelDims(volume->dims, factors), numThreads,
                                    "AffineRegistration::downsampleLevel", error);
  if (!copy) {
    buildError = error.trimmed();
    return nullptr;
  }
  levelVolumes.push_back(std::move(copy));
  return levelVolumes.back().descriptor.get();
}

void AffineRegistration::setModelTransform(const WbMat4<float>& matrix) {
  if (modelVolume != nullptr) modelVolume->setTransform(matrix);
}

WbMat4<float> AffineRegistration::getModelTransform() {
  return modelVolume != nullptr ? modelVolume->transform : WbMat4<float>();
}

WbBoundingBox AffineRegistration::getReferenceBox() {
  return referenceVolume != nullptr ? referenceVolume->boundingBox : WbBoundingBox();
}

WbBoundingBox AffineRegistration::getModelBox() {
  return modelVolume != nullptr ? modelVolume->boundingBox : WbBoundingBox();
}

void AffineRegistration::computeCenterAlignment() {
  if (referenceVolume == nullptr || modelVolume == nullptr) return;
  const TypedData& r = *referenceVolume;
  const TypedData& m = *modelVolume;
  modelVolume->setTransform(computeMatrixForAligningCenters(r.data, r.boundingBox, r.dims, r.voxelSize, r.transform,
                                                            m.data, m.boundingBox, m.dims, m.voxelSize, nullptr));
}

WbRot<float> rotationAboutAxis(const WbRot<float>& r, int axis) {
  WbVec3f from;
  from[(axis + 1) % 3] = 1.0f;
  WbVec3f to;
  r.multVec(from, to);
  to[axis] = 0.0f;
  if (!(to.normalize() > 0.0f)) return WbRot<float>();  // turned onto the axis: no turn about it
  return WbRot<float>(from, to);
}

bool AffineRegistration::registerWithInPlaneRotation(int mode, double initialStep, double finalStep, int skipFinest,
                                                     float refineLevels, WbOptimizer::OptimizerType type,
                                                     QString& message, WbProgressInterface* progress) {
  if (!doRegistration(initialStep, finalStep, skipFinest, refineLevels, type, message, progress)) return false;
  if (modelVolume == nullptr) return false;
  const TypedData& m = *modelVolume;
  const WbVec3f c(computeCenter(m.data, m.boundingBox, m.dims, m.voxelSize, 2, nullptr));
  WbVec3f t, s;
  WbRot<float> r, so;
  m.transform.getTransform(t, r, s, so, c);
  const WbRot<float> kept = rotationAboutAxis(r, 2);
  if (mode == 3) t[2] = 0.0f;
  WbMat4<float> placed;
  placed.setTransform(t, kept, s, so, c);
  modelVolume->setTransform(placed);
  return true;
}
