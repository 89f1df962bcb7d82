#include "volmerge/TypedData.h"

#include "wblib/WbRawData.h"

namespace {

WbVec3f voxelSizeOf(const WbBoundingBox& box, const WbVec3i& dims) {
  WbVec3f size;
  for (int k = 0; k < 3; ++k) {
    const float divisor = dims[k] < 2 ? 1.0f : static_cast<float>(dims[k] - 1);
    size[k] = (box.max(k) - box.min(k)) / divisor;
  }
  return size;
}

}  // namespace

TypedData::TypedData(const WbTypedPointer& data, const WbVec3i& dims, const WbBoundingBox& box)
    : data(data), dims(dims), boundingBox(box), voxelSize(voxelSizeOf(box, dims)), transform(), worldBox(box.box3f()) {}

TypedData::TypedData(const WbTypedPointer& data, const WbVec3i& dims, const WbBoundingBox& box,
                     const WbVec3f& voxelSize)
    : data(data), dims(dims), boundingBox(box), voxelSize(voxelSize), transform(), worldBox() {}

TypedData::TypedData(const WbTypedPointer& data, const WbVec3i& dims, const WbBoundingBox& box,
                     const WbVec3f& voxelSize, const WbMat4<float>& transform)
    : data(data), dims(dims), boundingBox(box), voxelSize(voxelSize), transform(transform), worldBox() {}

TypedData::~TypedData() = default;

void TypedData::getInverseTransform(WbMat4<float>& out) const {
  out = transform.inverse();
}

void TypedData::getRange(float& min, float& max) const {
  WbRawData::getRange(data, voxelCount(), min, max, false, -3.4028235e38f);
}

long long TypedData::voxelCount() const {
  if (dims[0] <= 0 || dims[1] <= 0 || dims[2] <= 0) return 0;
  return static_cast<long long>(dims[0]) * dims[1] * dims[2];
}
