#ifndef VOLMERGE_AFFINEREGISTRATION_H
#define VOLMERGE_AFFINEREGISTRATION_H

#include <QString>
#include <vector>

#include "volmerge/RunSettings.h"
#include "volmerge/VolumeSlot.h"
#include "wbalignkit/WbAffineRegistration.h"

class AffineFunctionalUniform;
class TypedData;

// The affine registration engine. On the two working volumes it builds the
// resolution pyramid, one functional per level (correlation ratio or
// normalised mutual information), the optimizer (aggressive direction or
// gradient) and the affine transform; within each level it runs every
// degree-of-freedom stage of the stage list in turn. The model volume's
// transform always holds the placement evaluated last, and after a run the
// result.
//
// The engine owns the pyramid's level volumes (descriptor and buffer) for
// the length of a run; the working volumes belong to the caller and must
// outlive the engine's use of them.
class AffineRegistration : public WbAffineRegistration {
public:
  explicit AffineRegistration(WbRegOptimizerCallback* callback);
  ~AffineRegistration() override;

  void setReferenceVolume(TypedData* volume) { referenceVolume = volume; }
  void setModelVolume(TypedData* volume) { modelVolume = volume; }
  TypedData* getReferenceVolume() const { return referenceVolume; }
  TypedData* getModelVolume() const { return modelVolume; }
  // The settings of the next run, which its functionals and optimizers are
  // made with; the registration dimension becomes theirs. The engine's own
  // metric code (setMetricType) is not used: the settings' metric is.
  void setRunSettings(const RunSettings& settings);
  // The settings the current (or last) run's parts were made with.
  const RunSettings& getRunSettings() const { return runSettings; }

  // A new transform, the registration dimension resolved (3 with the 3-D
  // flag on; with it off, a full 3-D setting becomes the axis with the
  // fewest reference voxels; a dimension the run settings were not made
  // for adds the parameters it fixes to theirs), then the base's set-up.
  // False for an unset dimension, and when the pyramid could not be built
  // (lastBuildError() says why; nothing of the run is left).
  bool initRegistration(WbOptimizer::OptimizerType type, WbProgressInterface* progress) override;
  // The base's run; when the callback was interrupted, the model is placed
  // back at the parameters the optimizers last accepted (an evaluation
  // after the stop may have left another placement in it).
  bool doRegistration(double initialStep, double finalStep, int skipFinest, float refineLevels,
                      WbOptimizer::OptimizerType type, QString& message, WbProgressInterface* progress) override;
  void doneRegistration(QString& message) override;
  bool doResolution(int level, int levels, WbRegFunctional* functional, double step, double lowerStep, int skipFinest,
                    QString& message, WbProgressInterface* progress) override;
  void enterResolution(int level, int levels, int skipFinest, WbRegFunctional* functional) override;
  int doneResolution(int level, int levels) override;

  void createFunctionals() override;
  void createOptimizer(WbOptimizer::OptimizerType type) override;
  double evaluateCurrentTransform() override;
  void sortAxesByVoxelSize(WbVec3d& voxelSize, int order[3], int which, int registrationDimension) override;
  void createTransform() override;
  void buildResolutionLevels(WbDArray<WbDArray<TypedData*>>& referenceLevels, WbVec3i& coarsest, QString& message,
                             WbDArray<WbDArray<TypedData*>>& modelLevels) override;
  void setModelTransform(const WbMat4<float>& matrix) override;
  WbMat4<float> getModelTransform() override;
  WbBoundingBox getReferenceBox() override;
  WbBoundingBox getModelBox() override;
  WbOptimizer* replaceOptimizer(double tolerance, double stepFactor) override;
  WbRegFunctional* createFunctionalAtResolution(WbVec3i& coarsest) override;
  WbRegParametricTransform* createTransformFromMatrix() override;

  // The model placement that puts the model's weighted centre on the
  // reference's; nothing without both volumes.
  void computeCenterAlignment();
  // A rigid run whose result keeps, of the model placement, only the
  // rotation about z and the translation, whose z component mode 3 sets to
  // 0. Both are taken about the model's weighted centre.
  bool registerWithInPlaneRotation(int mode, double initialStep, double finalStep, int skipFinest, float refineLevels,
                                   WbOptimizer::OptimizerType type, QString& message, WbProgressInterface* progress);

  int getRegistrationDimension() const { return registrationDimension; }
  int getNumThreads() const { return numThreads; }
  int levelVolumeCount() const { return static_cast<int>(levelVolumes.size()); }
  WbOptimizer* getOptimizer() const { return optimizer; }
  // Why the last pyramid could not be built; empty when it was.
  const QString& lastBuildError() const { return buildError; }
  // The last run was stopped before all its levels had run: the callback
  // was interrupted when the run reached its end (a stop asked at the
  // end-of-run report itself does not count).
  bool stoppedEarly() const { return stopped; }

private:
  AffineFunctionalUniform* createFunctional(TypedData* referenceLevel, TypedData* modelLevel);
  // The volume downsampled by `factors` (the volume itself for 1, 1, 1),
  // kept in levelVolumes; null, with buildError set, when memory or the
  // downsampling failed.
  TypedData* downsampleLevel(TypedData* volume, const WbVec3i& factors);
  void releaseLevelVolumes();

  TypedData* referenceVolume;
  TypedData* modelVolume;
  std::vector<VolumeCopy> levelVolumes;
  QString buildError;
  bool stopped = false;
  RunSettings requestedSettings;  // as set
  RunSettings runSettings;        // as the run uses them
};

// The rotation that a placement's rotation r makes about `axis` (0, 1, 2):
// the turn of the unit vector perpendicular to it (x for z, y for x, z for y)
// projected into the plane, as a rotation about the axis alone.
WbRot<float> rotationAboutAxis(const WbRot<float>& r, int axis);

#endif
