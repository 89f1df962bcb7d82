#ifndef WBLIB_WBBOX_H
#define WBLIB_WBBOX_H

#include <type_traits>

#include "wblib/WbExport.h"

// A box as six values xmin, xmax, ymin, ymax, zmin, zmax. WbBox3f holds
// millimetres, WbBox3i voxel indices with both bounds included. A default
// box is empty: minimum 0 and maximum -1 (-1e10 for the float box) on every
// axis.
template <class T>
class WbBox3 {
 public:
  constexpr WbBox3() : v_{0, emptyMax(), 0, emptyMax(), 0, emptyMax()} {}
  constexpr WbBox3(T xmin, T xmax, T ymin, T ymax, T zmin, T zmax) : v_{xmin, xmax, ymin, ymax, zmin, zmax} {}

  // Values in the order xmin, xmax, ymin, ymax, zmin, zmax.
  constexpr T& operator[](int i) { return v_[i]; }
  constexpr const T& operator[](int i) const { return v_[i]; }
  // Bounds of axis 0 (x), 1 (y) or 2 (z).
  constexpr T& min(int axis) { return v_[2 * axis]; }
  constexpr const T& min(int axis) const { return v_[2 * axis]; }
  constexpr T& max(int axis) { return v_[2 * axis + 1]; }
  constexpr const T& max(int axis) const { return v_[2 * axis + 1]; }

  constexpr bool operator==(const WbBox3& o) const {
    for (int i = 0; i < 6; ++i)
      if (!(v_[i] == o.v_[i])) return false;
    return true;
  }
  constexpr bool operator!=(const WbBox3& o) const { return !(*this == o); }

 private:
  static constexpr T emptyMax() {
    if constexpr (std::is_integral_v<T>)
      return T(-1);
    else
      return T(-1e10);
  }
  T v_[6];
};

using WbBox3f = WbBox3<float>;
using WbBox3i = WbBox3<int>;

// A bounding box of up to ten dimensions: a count of dimensions (3 for the
// volumes here) and twenty floats as min/max pairs, of which the first three
// pairs are x, y and z. An empty pair is (1, -1). A default box has count 3
// and every pair empty.
class WBLIB_EXPORT WbBoundingBox {
 public:
  static constexpr int MaxValues = 20;

  WbBoundingBox();
  // Count 3, the first three pairs taken from the box, the others empty.
  explicit WbBoundingBox(const WbBox3f& box);

  int numDims() const { return numDims_; }
  void setNumDims(int n) { numDims_ = n; }

  // The twenty floats in storage order (min0, max0, min1, max1, ...).
  float& operator[](int i) { return values_[i]; }
  const float& operator[](int i) const { return values_[i]; }
  float* values() { return values_; }
  const float* values() const { return values_; }

  float& min(int axis) { return values_[2 * axis]; }
  float min(int axis) const { return values_[2 * axis]; }
  float& max(int axis) { return values_[2 * axis + 1]; }
  float max(int axis) const { return values_[2 * axis + 1]; }
  // max - min of one pair (negative for an empty pair).
  float extent(int axis) const { return values_[2 * axis + 1] - values_[2 * axis]; }

  // The first three pairs as a WbBox3f.
  WbBox3f box3f() const;

  bool operator==(const WbBoundingBox& o) const;
  bool operator!=(const WbBoundingBox& o) const { return !(*this == o); }

 private:
  int numDims_;
  float values_[MaxValues];
};

#endif
