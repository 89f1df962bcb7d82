#ifndef WBALIGNKIT_VOXELWALK_H
#define WBALIGNKIT_VOXELWALK_H

#include <cstddef>
#include <cstdint>

#include "wblib/WbBox.h"
#include "wblib/WbTypedPointer.h"
#include "wblib/WbVec.h"
#include "wblib/WbVoxelTypes.h"

namespace wbalign {

// The walk over every second voxel along each axis that the centre and
// inertia computations share. For each visited z, slice(z) is asked first
// and a false answer ends the walk; then visit(position, weight) sees every
// visited voxel of that slice, the position in box coordinates (formed in
// single precision) and the weight the value as a float, 0 when negative or
// not a number. Voxel types outside the known codes, a null pointer or
// empty dimensions visit nothing.
template <class Slice, class Visit>
void walkEverySecondVoxel(const WbTypedPointer& data, const WbBoundingBox& box, const WbVec3i& dims,
                          const WbVec3f& voxelSize, Slice slice, Visit visit) {
  if (data.pointer() == nullptr || dims[0] < 1 || dims[1] < 1 || dims[2] < 1) return;
  auto walk = [&](const auto* voxels) {
    const std::size_t nx = static_cast<std::size_t>(dims[0]);
    const std::size_t ny = static_cast<std::size_t>(dims[1]);
    for (int z = 0; z < dims[2]; z += 2) {
      if (!slice(z)) return;
      const float pz = static_cast<float>(z) * voxelSize[2] + box.min(2);
      for (int y = 0; y < dims[1]; y += 2) {
        const float py = static_cast<float>(y) * voxelSize[1] + box.min(1);
        const auto* row = voxels + (static_cast<std::size_t>(z) * ny + static_cast<std::size_t>(y)) * nx;
        for (int x = 0; x < dims[0]; x += 2) {
          const float w = static_cast<float>(row[x]);
          if (!(w >= 0.0f)) continue;  // negative or not a number: no weight
          const float px = static_cast<float>(x) * voxelSize[0] + box.min(0);
          visit(WbVec3d(px, py, pz), static_cast<double>(w));
        }
      }
    }
  };
  // An unknown voxel type visits nothing: its element size is unknown.
  wbVisitVoxelType(data.type(), [&](auto voxel) {
    using T = typename decltype(voxel)::type;
    walk(static_cast<const T*>(data.pointer()));
  });
}

}  // namespace wbalign

#endif
