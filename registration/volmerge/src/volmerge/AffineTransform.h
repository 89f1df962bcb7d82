#ifndef VOLMERGE_AFFINETRANSFORM_H
#define VOLMERGE_AFFINETRANSFORM_H

#include <memory>

#include "wbalignkit/WbRegParametricTransform.h"
#include "wblib/WbDArray.h"
#include "wblib/WbMat4.h"
#include "wblib/WbVec.h"

class TypedData;

// The affine placement of the model volume on the reference volume, as the
// optimizers see it: a vector of 15 parameters
//
//   0-2   translation along x, y, z (millimetres)
//   3-5   rotation about x, y, z (degrees)
//   6-8   scale along x, y, z (1 for none; a reflection keeps its sign in 8)
//   9     shear: row x of the linear part gains p9 * row y
//   10    shear: row y gains p10 * row z
//   11    shear: row z gains p11 * row x
//   12-14 centre of rotation, scale and shear, model box-relative; every
//         decomposition sets it to half the model box's extents
//
// of which the optimizers move the first numActiveParameters() (the
// degree-of-freedom stage: 6 rigid, 7 rigid and one common scale, 9 rigid
// and three scales, 12 affine). Matrices follow the row-vector convention
// (p maps to p x M; in A x B, A applies first). A model box-relative point
// p maps to the reference box-relative point (p - c) x L + c + t.
//
// boxMatrix maps model box-relative positions to reference box-relative
// positions; worldMatrix is the model's placement in world coordinates that
// goes with it:
//   boxMatrix   = T(o_m) x W_m x W_r^-1 x T(o_r)^-1
//   worldMatrix = T(o_m)^-1 x boxMatrix x T(o_r) x W_r
// with W_r, W_m the volumes' transforms and o_r, o_m their box origins.
//
// The volumes are not owned and must outlive the transform. Used on one
// thread only.
class AffineTransform : public WbRegParametricTransform {
public:
  static constexpr int NumParameters = 15;

  // Every entry 0 but the scales (1); no volumes; 12 active parameters.
  AffineTransform();
  // Over the reference (first entry of the list) and the model: the
  // parameters describe the placement the model has now
  // (computeMatrixFromVolumes).
  AffineTransform(const WbDArray<TypedData*>& referenceLevels, TypedData* model, int activeDOF);
  AffineTransform(const AffineTransform&) = delete;
  AffineTransform& operator=(const AffineTransform&) = delete;
  ~AffineTransform() override;

  // A new transform over the same volumes whose matrices are the inverses of
  // this one's, owned by the caller.
  WbRegParametricTransform* makeInverse() override;
  // Nothing: composition happens in applyToModel.
  void updateTransform() override;
  int numParameters() override { return NumParameters; }
  int numActiveParameters() override { return activeDOF; }
  // The probe step of one parameter for a model of the given extents:
  // translations 1; rotation about x 1080 / (pi sqrt(y^2 + z^2)), about y
  // and z likewise; scales and shears 4 / max(x, y, z); 0 at or above the
  // active count.
  double parameterStep(int index, const WbVec3d& modelSize) override;

  // Fills `parameters` from the affine matrix m (boxMatrix form). 1 on
  // success; 0 for a singular matrix (a row of the linear part shorter than
  // 0.001 after the shears are taken out), with a line on stderr and the
  // entries not reached left 0. A matrix that mirrors keeps the mirror as a
  // negative z scale (8).
  virtual int decomposeMatrix(const WbMat4<double>& m, WbDVector<double>& parameters);
  // Sets the active count to n (a stage); entering stage 7 from another one
  // remembers the current scale 6, which the other two scales then follow.
  virtual void setActiveDOF(int n);
  // The active count without the stage-7 bookkeeping.
  virtual void setNumActiveParameters(int n) { activeDOF = n; }

  // Reads both volumes' transforms and box origins into the matrices and
  // decomposes boxMatrix.
  void computeMatrixFromVolumes();
  void decomposeCurrentMatrix();
  // Parameters to boxMatrix and worldMatrix. In stage 7 a changed scale 6
  // first drags scales 7 and 8 along in proportion.
  void composeMatrix();
  // composeMatrix, then the model volume's transform = worldMatrix (as
  // float). Allocates nothing.
  void applyToModel();
  // Moves the centre entries to c, changing the translation so that the
  // mapping stays the same.
  void setCenter(const WbVec3d& c);
  // out = in x the linear part of boxMatrix.
  void transformDirection(const WbVec3d& in, WbVec3d& out) const;

  // The cached inverse (owned by this transform), brought up to date with
  // this one's matrices on every call.
  AffineTransform* getInverse();

  // Sets boxMatrix and decomposes it.
  void setBoxMatrix(const WbMat4<double>& m);
  // Sets worldMatrix only.
  void setWorldMatrix(const WbMat4<double>& m) { worldMatrix = m; }
  const WbMat4<double>& getBoxMatrix() const { return boxMatrix; }
  const WbMat4<double>& getWorldMatrix() const { return worldMatrix; }
  TypedData* getModel() const { return model; }
  const WbDArray<TypedData*>& getReferenceLevels() const { return referenceLevels; }
  // All entries 0 but the scales 6-8 (1).
  void resetParameters();

private:
  void refreshInverse();

  WbDArray<TypedData*> referenceLevels;
  TypedData* model;
  WbMat4<double> boxMatrix;
  WbMat4<double> worldMatrix;
  int activeDOF;
  double savedScale;
  std::unique_ptr<AffineTransform> inverse;
};

#endif
