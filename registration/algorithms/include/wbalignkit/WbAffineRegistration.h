#ifndef WBALIGNKIT_WBAFFINEREGISTRATION_H
#define WBALIGNKIT_WBAFFINEREGISTRATION_H

#include "wbalignkit/WbVoxelRegistration.h"
#include "wblib/WbMat3d.h"
#include "wblib/WbTypedPointer.h"

// An affine registration: the list of degree-of-freedom stages, and two
// pre-alignments of the model onto the reference computed from the voxel
// values alone.
//
// Centres and axes are in the box coordinates of their volume: voxel
// (x, y, z) lies at (x sx + xmin, y sy + ymin, z sz + zmin) with the voxel
// size and the box's minimum corner. Voxel weights are the values as floats,
// 0 when negative or not a number; every walk visits every second voxel
// along each axis. Matrices follow the row-vector convention.
class WBALIGNKIT_EXPORT WbAffineRegistration : public WbVoxelRegistration {
 public:
  explicit WbAffineRegistration(WbRegOptimizerCallback* callback);
  ~WbAffineRegistration() override;

  // A functional, owned by the caller, on the coarsest level of a pyramid
  // built down to `coarsest` (which the pyramid may change).
  virtual WbRegFunctional* createFunctionalAtResolution(WbVec3i& coarsest) = 0;
  // A new transform whose parameters describe the model's current
  // placement, owned by the caller.
  virtual WbRegParametricTransform* createTransformFromMatrix() = 0;

  void set3DRegistrationFlag(bool on) { registration3D = on; }
  // The stage list of the next run (6, 7, 9 or 12 each, ended by -1): the
  // registration keeps its own copy, which the end of the run clears.
  void setNumberDOFs(const WbDArray<int>& stages) { numberDOFs = stages; }

  // The model placement that puts the model's weighted centre onto the
  // reference's: T(c_r - c_m) x W.
  WbMat4<float> computeMatrixForAligningCenters(const WbTypedPointer& referenceData, const WbBoundingBox& referenceBox,
                                                const WbVec3i& referenceDims, const WbVec3f& referenceVoxelSize,
                                                const WbMat4<float>& W, const WbTypedPointer& modelData,
                                                const WbBoundingBox& modelBox, const WbVec3i& modelDims,
                                                const WbVec3f& modelVoxelSize, WbProgressInterface* progress);

  // Turns the model's placement by `angle` radians about the line through
  // `center` along principal axis `axis` (a column of `axes`), both placed
  // by W when usePrincipalAxis is set; otherwise about coordinate axis
  // `axis`. The turn acts after the current placement. An axis other than
  // 0, 1 or 2 changes nothing.
  void rotateModelAroundPrincipalAxis(int axis, WbVec3d& center, WbMat3d& axes, double angle, const WbMat4<float>& W,
                                      bool usePrincipalAxis);

  // Turns the model's principal axes onto the reference's, then tries the 24
  // orientations of the axes at `resolution` halved (written back) and puts
  // the placement with the best functional value into `result`; true then.
  // The model is left at the last placement tried, not at `result`. An
  // interruption (through `progress` or the callback) stops the search:
  // `result` is the best placement found so far and the answer is still
  // true. An interruption during the axes' walks, or before them, gives
  // degenerate axes and the alignment goes on. Returns false, with `result`
  // and `resolution` untouched, when the registration dimension is unset
  // (-1; the model keeps the axes alignment), or when no functional can be
  // made (then the model's placement is as it was).
  bool computeMatrixForAligningPrincipalAxes(WbMat4<float>& result, const WbTypedPointer& referenceData,
                                             const WbBoundingBox& referenceBox, const WbVec3i& referenceDims,
                                             const WbVec3f& referenceVoxelSize, const WbMat4<float>& W,
                                             bool usePrincipalAxis, const WbTypedPointer& modelData,
                                             const WbBoundingBox& modelBox, const WbVec3i& modelDims,
                                             const WbVec3f& modelVoxelSize, WbVec3i& resolution,
                                             WbProgressInterface* progress);

 protected:
  // The intensity-weighted centre; `which` 1 names the reference (only the
  // status text differs). An interruption through `progress` gives the
  // centre of the part walked; a volume without weight (or of an unknown
  // voxel type) has the centre (0, 0, 0).
  WbVec3d computeCenter(const WbTypedPointer& data, const WbBoundingBox& box, const WbVec3i& dims,
                        const WbVec3f& voxelSize, int which, WbProgressInterface* progress);

  bool registration3D;
  WbDArray<int> numberDOFs;
  int dofIndex;

 private:
  // The centre (into `center`) and the principal axes as columns, by
  // decreasing moment of inertia. The zero matrix on an interruption or
  // when the eigen solver fails.
  WbMat3d computePrincipalAxes(WbVec3d& center, const WbTypedPointer& data, const WbBoundingBox& box,
                               const WbVec3i& dims, const WbVec3f& voxelSize, int which, WbProgressInterface* progress);
};

#endif
