#ifndef VOLMERGE_TYPEDDATA_H
#define VOLMERGE_TYPEDDATA_H

#include "wblib/WbBox.h"
#include "wblib/WbMat4.h"
#include "wblib/WbTypedPointer.h"
#include "wblib/WbVec.h"

// The descriptor of one volume that the engine registers or resamples: the
// typed voxels (dense, x fastest, then y, then z), the dimensions, the box in
// millimetres (the first three min/max pairs of `boundingBox` are the world
// extent from the first to the last voxel centre), the voxel size derived
// from them, the volume's placement (`transform`, row-vector convention) and
// the box again as a WbBox3f.
//
// A descriptor never owns its voxels: whoever allocated the buffer frees it
// (see VolumeSlot for the copies the engine makes), and the buffer must
// outlive every descriptor that points to it.
class TypedData {
public:
  // Copies the three arguments; voxelSize per axis is (max - min) / (n - 1)
  // of the box's pair, in float, the divisor 1 when n < 2; worldBox is the
  // box's first three pairs; transform is the identity.
  TypedData(const WbTypedPointer& data, const WbVec3i& dims, const WbBoundingBox& box);
  // The voxel size given instead of derived; worldBox keeps its default
  // (empty) value.
  TypedData(const WbTypedPointer& data, const WbVec3i& dims, const WbBoundingBox& box, const WbVec3f& voxelSize);
  TypedData(const WbTypedPointer& data, const WbVec3i& dims, const WbBoundingBox& box, const WbVec3f& voxelSize,
            const WbMat4<float>& transform);
  TypedData(const TypedData&) = default;
  TypedData& operator=(const TypedData&) = default;
  virtual ~TypedData();

  void setTransform(const WbMat4<float>& m) { transform = m; }
  // The inverse of `transform`, computed from the float matrix (all NaN when
  // the matrix is singular).
  void getInverseTransform(WbMat4<float>& out) const;
  // The smallest and largest voxel value as floats (values that are not a
  // number are left out); both 0 when no voxel counts.
  void getRange(float& min, float& max) const;
  WbTypedPointer getData() const { return data; }

  // nx * ny * nz, in 64 bits (0 when a dimension is not positive).
  long long voxelCount() const;
  // The box origin (xmin, ymin, zmin) in millimetres.
  WbVec3d origin() const { return WbVec3d(boundingBox.min(0), boundingBox.min(1), boundingBox.min(2)); }

  WbTypedPointer data;
  WbVec3i dims;
  WbBoundingBox boundingBox;
  WbVec3f voxelSize;
  WbMat4<float> transform;
  WbBox3f worldBox;
};

#endif
