#ifndef WBLIB_WBTYPEDPOINTER_H
#define WBLIB_WBTYPEDPOINTER_H

#include "wblib/WbPrimType.h"
#include "wblib/WbVec.h"

// A voxel pointer with its voxel type. It never owns the voxels.
class WbTypedPointer {
 public:
  constexpr WbTypedPointer() : pointer_(nullptr), type_(WbPrimType::Uint8) {}
  constexpr WbTypedPointer(void* pointer, WbPrimType type) : pointer_(pointer), type_(type) {}

  constexpr void* pointer() const { return pointer_; }
  constexpr WbPrimType type() const { return type_; }
  template <class T>
  T* as() const {
    return static_cast<T*>(pointer_);
  }

 private:
  void* pointer_;
  WbPrimType type_;
};

// A dense volume as the resampler sees it: dimensions, typed voxels and the
// number of values per voxel (interleaved, x fastest, then y, then z). It
// wraps the voxels without owning them.
class WbTypedData3D {
 public:
  WbTypedData3D(const WbVec3i& dims, const WbTypedPointer& data, int components)
      : dims_(dims), data_(data), components_(components) {}

  const WbVec3i& dims() const { return dims_; }
  const WbTypedPointer& data() const { return data_; }
  int components() const { return components_; }

 private:
  WbVec3i dims_;
  WbTypedPointer data_;
  int components_;
};

#endif
