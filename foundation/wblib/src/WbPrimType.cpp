#include "wblib/WbPrimType.h"

#include <type_traits>

#include "wblib/WbVoxelTypes.h"

bool WbPrimType::isValid() const { return size() != 0; }

std::size_t WbPrimType::size() const {
  std::size_t bytes = 0;
  wbVisitVoxelType(*this, [&](auto voxel) { bytes = sizeof(typename decltype(voxel)::type); });
  return bytes;
}

bool WbPrimType::isInteger() const {
  bool integer = false;
  wbVisitVoxelType(*this, [&](auto voxel) { integer = std::is_integral_v<typename decltype(voxel)::type>; });
  return integer;
}
