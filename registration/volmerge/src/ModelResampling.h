#ifndef VOLMERGE_MODELRESAMPLING_H
#define VOLMERGE_MODELRESAMPLING_H

#include <cstddef>
#include <optional>

#include "KernelTeam.h"

#include "wblib/WbBox.h"
#include "wblib/WbMat4.h"
#include "wblib/WbTypedPointer.h"
#include "wblib/WbVec.h"

// The box that holds both volumes in the reference's world, and the model
// resampled into it, so that the model can be laid over the reference.
// Geometry and interpolation are in single precision.

// The world box (count 3) of the model box's eight corners mapped by M.
WbBoundingBox transformedModelBox(const WbBox3f& modelBox, const WbMat4<float>& M);

// The voxel box (bounds included) holding the reference box and the model box
// placed by M, on a grid anchored at the world origin with the reference's
// voxel size: index k on axis a stands for k * referenceVoxelSize[a].
// Nothing when a bound, or the voxel count along an axis, is beyond the int
// range.
std::optional<WbBox3i> encompassingBox(const WbBox3f& referenceBox, const WbVec3f& referenceVoxelSize,
                                       const WbBox3f& modelBox, const WbMat4<float>& M);

// The number of voxels of a box (0 for an empty one).
std::size_t boxVoxelCount(const WbBox3i& box);

// The model as handed in: voxels with their type, dims, box (mm) and voxel size.
struct ResampleModel {
  WbTypedPointer data;
  WbVec3i dims;
  WbBox3f box;
  WbVec3f voxelSize;
};

// Fills `out` (boxVoxelCount(box) voxels of the model's type, x fastest) with
// the model placed by `modelTransform`, sampled on the box's grid laid out in
// world space with the model's voxel size: output voxel i of axis a lies at
// lo + i * (hi - lo) / (n - 1), lo and hi being the box bounds times the
// model voxel size. Voxels outside the model box are 0. False (nothing
// written) for a voxel type other than unsigned 8-bit, signed and unsigned
// 16-bit, signed 32-bit, float and double. Runs on at most `threads` threads
// (the caller's among them; below 1 counts as 1), started for the call and
// ended before it returns; the result does not depend on their number.
bool resampleModel(void* out, const WbBox3i& box, const ResampleModel& model, const WbMat4<float>& modelTransform,
                   int threads);

// The model value at continuous voxel index q, trilinear, neighbours beyond
// the grid taken from its edge. Integer types truncate after the z and the y
// stage; the double instance works in double and rounds once.
template <class T>
float interpolateTrilinear(const T* model, const WbVec3i& dims, const WbVec3f& q);

// One output volume of type T: the slice loop behind resampleModel, the
// slices shared out by `team` on at most `threads` threads.
template <class T>
void resampleModelSlices(T* out, const WbBox3f& outBox, const WbVec3i& outDims, const WbMat4<float>& inverse,
                         const T* model, const WbBox3f& modelBox, const WbVec3i& modelDims, KernelTeam& team,
                         int threads);

#endif
