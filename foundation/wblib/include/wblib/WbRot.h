#ifndef WBLIB_WBROT_H
#define WBLIB_WBROT_H

#include "wblib/WbExport.h"
#include "wblib/WbVec.h"

template <class T>
class WbMat4;

// A rotation in three dimensions, kept as a unit quaternion. A default
// rotation is the identity. Rotations follow the right-hand rule, and
// multVec agrees with the matrix that WbMat4::setRotate builds: in the
// row-vector convention v x M equals multVec(v).
template <class T>
class WBLIB_EXPORT WbRot {
 public:
  using Vec = WbVec<T, 3>;

  WbRot() : q_{0, 0, 0, 1} {}
  WbRot(const Vec& axis, T radians) { setValue(axis, radians); }
  WbRot(const Vec& from, const Vec& to) { setValue(from, to); }

  // The rotation by `radians` about `axis` (any length); a zero axis gives
  // the identity.
  void setValue(const Vec& axis, T radians);
  // The smallest rotation that turns the direction `from` onto the direction
  // `to`. Directions opposite within the type's precision give a half turn
  // about an axis perpendicular to `from`; a zero vector gives the identity.
  void setValue(const Vec& from, const Vec& to);
  // The rotation of the upper 3 x 3 part of a rotation matrix (row-vector
  // convention, as WbMat4::setRotate builds it).
  void setValue(const WbMat4<T>& rotation);

  // Axis (unit length) and angle in [0, pi]; the identity gives the z axis
  // and 0.
  void getValue(Vec& axis, T& radians) const;
  // The 3 x 3 matrix in the row-vector convention: v x m is v rotated.
  void getMatrix(T m[3][3]) const;

  void multVec(const Vec& src, Vec& dst) const;
  // The inverse rotation.
  WbRot inverse() const;

 private:
  // A half turn about an axis perpendicular to the unit vector u.
  void setHalfTurnAcross(const Vec& u);

  T q_[4];  // x, y, z, w
};

#endif
