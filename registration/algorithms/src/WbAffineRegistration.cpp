#include "wbalignkit/WbAffineRegistration.h"

#include <QCoreApplication>
#include <cmath>

#include "VoxelWalk.h"
#include "wbalignkit/WbRegFunctional.h"
#include "wbalignkit/WbRegOptimizerCallback.h"
#include "wbalignkit/WbRegParametricTransform.h"
#include "wblib/WbDMatrix.h"
#include "wblib/WbProgressInterface.h"

namespace {

const double HalfPi = 1.57079632679489661923;

QString tr(const char* text) { return QCoreApplication::translate("WbAffineRegistration", text); }

bool interrupted(WbProgressInterface* progress) { return progress != nullptr && progress->isInterrupted(true); }

WbMat3d zeroMatrix() { return WbMat3d(0, 0, 0, 0, 0, 0, 0, 0, 0); }

}  // namespace

WbAffineRegistration::WbAffineRegistration(WbRegOptimizerCallback* callback)
    : WbVoxelRegistration(callback), registration3D(true), dofIndex(0) {}

WbAffineRegistration::~WbAffineRegistration() = default;

WbVec3d WbAffineRegistration::computeCenter(const WbTypedPointer& data, const WbBoundingBox& box, const WbVec3i& dims,
                                            const WbVec3f& voxelSize, int which, WbProgressInterface* progress) {
  if (progress)
    progress->setStatusText(which == 1 ? tr("Computing center of reference...") : tr("Computing center of model..."));
  WbVec3d c;
  if (interrupted(progress)) return c;
  double weight = 0.0;
  wbalign::walkEverySecondVoxel(
      data, box, dims, voxelSize,
      [&](int z) {
        if (!progress) return true;
        progress->setProgress(static_cast<float>(z) / static_cast<float>(dims[2]));
        return !progress->isInterrupted(true);
      },
      [&](const WbVec3d& p, double w) {
        c += p * w;
        weight += w;
      });
  if (weight != 0.0) c *= 1.0 / weight;
  return c;
}

WbMat4<float> WbAffineRegistration::computeMatrixForAligningCenters(
    const WbTypedPointer& referenceData, const WbBoundingBox& referenceBox, const WbVec3i& referenceDims,
    const WbVec3f& referenceVoxelSize, const WbMat4<float>& W, const WbTypedPointer& modelData,
    const WbBoundingBox& modelBox, const WbVec3i& modelDims, const WbVec3f& modelVoxelSize,
    WbProgressInterface* progress) {
  if (progress) progress->beginTask(QStringLiteral(" "));
  const WbVec3d cr = computeCenter(referenceData, referenceBox, referenceDims, referenceVoxelSize, 1, progress);
  const WbVec3d cm = computeCenter(modelData, modelBox, modelDims, modelVoxelSize, 2, progress);
  WbMat4<double> shift;
  shift.setTranslate(cr - cm);
  const WbMat4<float> result(shift * WbMat4<double>(W));
  if (progress) progress->endTask();
  return result;
}

WbMat3d WbAffineRegistration::computePrincipalAxes(WbVec3d& center, const WbTypedPointer& data,
                                                   const WbBoundingBox& box, const WbVec3i& dims,
                                                   const WbVec3f& voxelSize, int which, WbProgressInterface* progress) {
  if (interrupted(progress)) return zeroMatrix();
  center = computeCenter(data, box, dims, voxelSize, which, progress);
  if (progress)
    progress->setStatusText(which == 1 ? tr("Computing principal axes of reference...")
                                       : tr("Computing principal axes of model..."));
  WbDMatrix<double> inertia(3, 3);
  bool stopped = false;
  wbalign::walkEverySecondVoxel(
      data, box, dims, voxelSize,
      [&](int z) {
        if (!progress) return true;
        progress->setProgress(static_cast<float>(z) / static_cast<float>(dims[2]));
        stopped = progress->isInterrupted(true);
        return !stopped;
      },
      [&](const WbVec3d& position, double w) {
        const WbVec3d p = position - center;
        inertia(0, 0) += w * (p[1] * p[1] + p[2] * p[2]);
        inertia(1, 1) += w * (p[0] * p[0] + p[2] * p[2]);
        inertia(2, 2) += w * (p[0] * p[0] + p[1] * p[1]);
        inertia(0, 1) -= w * p[0] * p[1];
        inertia(0, 2) -= w * p[0] * p[2];
        inertia(1, 2) -= w * p[1] * p[2];
      });
  if (stopped) return zeroMatrix();
  inertia(1, 0) = inertia(0, 1);
  inertia(2, 0) = inertia(0, 2);
  inertia(2, 1) = inertia(1, 2);

  WbDMatrix<double> vectors;
  double lambda[3];
  if (inertia.eigenSystem(vectors, lambda) != WbDMatrix<double>::EigenOk) return zeroMatrix();

  // Rank by decreasing moment; equal moments keep their index order.
  int rank[3];
  for (int i = 0; i < 3; ++i) {
    rank[i] = 0;
    for (int k = 0; k < 3; ++k)
      if (lambda[k] > lambda[i]) ++rank[i];
  }
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j)
      if (lambda[i] == lambda[j]) ++rank[j];
  WbMat3d axes = zeroMatrix();
  for (int i = 0; i < 3; ++i)
    if (rank[i] >= 0 && rank[i] < 3) axes.setColumn(rank[i], WbVec3d(vectors(0, i), vectors(1, i), vectors(2, i)));
  return axes;
}

void WbAffineRegistration::rotateModelAroundPrincipalAxis(int axis, WbVec3d& center, WbMat3d& axes, double angle,
                                                          const WbMat4<float>& W, bool usePrincipalAxis) {
  if (axis < 0 || axis > 2) return;
  WbVec3d v;
  WbMat4<double> M;
  if (usePrincipalAxis) {
    v = axes.column(axis);
    M = WbMat4<double>(W);
  } else {
    v[axis] = 1.0;
  }
  WbVec3d direction, through;
  M.multDirMatrix(v, direction);
  M.multVecMatrix(center, through);
  WbMat4<double> R;
  R.setTransform(WbVec3d(0, 0, 0), WbRot<double>(direction, angle), WbVec3d(1, 1, 1), WbRot<double>(), through);
  setModelTransform(WbMat4<float>(WbMat4<double>(getModelTransform()) * R));
}

bool WbAffineRegistration::computeMatrixForAligningPrincipalAxes(
    WbMat4<float>& result, const WbTypedPointer& referenceData, const WbBoundingBox& referenceBox,
    const WbVec3i& referenceDims, const WbVec3f& referenceVoxelSize, const WbMat4<float>& W, bool usePrincipalAxis,
    const WbTypedPointer& modelData, const WbBoundingBox& modelBox, const WbVec3i& modelDims,
    const WbVec3f& modelVoxelSize, WbVec3i& resolution, WbProgressInterface* progress) {
  const WbMat4<float> original = getModelTransform();
  const WbVec3i originalResolution = resolution;
  if (progress) progress->beginTask(tr("Initializing ..."));

  // An interruption in these walks leaves degenerate (zero) axes, and the
  // alignment goes on with them; the search below then stops at once.
  WbVec3d cr, cm;
  WbMat3d Ar = computePrincipalAxes(cr, referenceData, referenceBox, referenceDims, referenceVoxelSize, 1, progress);
  WbMat3d Am = computePrincipalAxes(cm, modelData, modelBox, modelDims, modelVoxelSize, 2, progress);

  // Model axis 0 onto reference axis 0, then the turned model axis 1 onto
  // reference axis 1, then the turned model centre onto the reference's.
  const WbRot<double> rot1(Am.column(0), Ar.column(0));
  WbVec3d turned1;
  rot1.multVec(Am.column(1), turned1);
  const WbRot<double> rot2(turned1, Ar.column(1));
  WbVec3d cm1, cm2;
  rot1.multVec(cm, cm1);
  rot2.multVec(cm1, cm2);
  WbMat4<double> M1, M2, M3;
  M1.setRotate(rot1);
  M2.setRotate(rot2);
  M3.setTranslate(cr - cm2);
  const WbMat4<float> A(M1 * M2 * M3 * WbMat4<double>(W));
  setModelTransform(A);
  WbMat4<float> best = getModelTransform();

  if (registrationDimension == -1) {
    if (progress) progress->endTask();
    return false;
  }

  for (int a = 0; a < 3; ++a) resolution[a] = static_cast<int>(std::ceil(resolution[a] / 2.0));
  calculateMaxCoverage();
  WbRegFunctional* F = createFunctionalAtResolution(resolution);
  if (F == nullptr) {  // nothing to search with: the alignment changes nothing
    setModelTransform(original);
    resolution = originalResolution;
    if (progress) progress->endTask();
    return false;
  }
  if (progress) {
    progress->setStatusText(tr("checking 24 alignments of principal axes"));
    progress->setProgress(0.0f);
  }

  double bestValue = -1e20;
  float p = 0.0f;
  bool stopped = false;
  // One orientation; false once the search must stop.
  auto evaluate = [&]() {
    WbRegParametricTransform* t = createTransformFromMatrix();
    double v = -1e20;
    if (t != nullptr) {
      F->setTransform(t);
      v = F->evaluate();
      if (v > bestValue) {
        bestValue = v;
        best = getModelTransform();
      }
      delete t;
    }
    p = static_cast<float>(static_cast<double>(p) + 1.0 / 24.0);
    if (progress) {
      progress->setProgress(p);
      if (progress->isInterrupted(true)) stopped = true;
    }
    if (callback != nullptr) {
      callback->energy = static_cast<float>(v);
      callback->progress = p;
      if (callback->checkForInterrupt()) stopped = true;
    }
    return !stopped;
  };
  auto turn = [&](int axis, double angle) { rotateModelAroundPrincipalAxis(axis, cr, Ar, angle, W, usePrincipalAxis); };
  auto aboutAxis1 = [&]() {
    for (int j = 0; j < 4; ++j) {
      turn(1, j * HalfPi);
      if (!evaluate()) return false;
    }
    return true;
  };

  bool done = true;
  for (int i = 0; i < 4 && done; ++i) {
    turn(0, i * HalfPi);
    done = aboutAxis1();
    if (done) setModelTransform(A);
  }
  if (done) {
    turn(2, HalfPi);
    done = aboutAxis1();
    if (done) setModelTransform(A);
  }
  if (done) {
    turn(2, 3 * HalfPi);
    done = aboutAxis1();
  }
  // Finished or stopped, the answer is the best placement tried; the model
  // stays at the last one tried and the caller applies `result`.
  delete F;
  result = best;
  if (progress) progress->endTask();
  return true;
}
