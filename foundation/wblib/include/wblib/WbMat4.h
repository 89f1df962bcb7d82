#ifndef WBLIB_WBMAT4_H
#define WBLIB_WBMAT4_H

#include "wblib/WbExport.h"
#include "wblib/WbRot.h"
#include "wblib/WbVec.h"

// A 4 x 4 matrix in the row-vector convention: a point p maps to p x M, the
// translation is in row 3, and in a product A x B the factor A applies
// first. A default matrix is the identity.
template <class T>
class WBLIB_EXPORT WbMat4 {
 public:
  using Vec = WbVec<T, 3>;

  WbMat4() { makeIdentity(); }
  // Sixteen values in row order.
  WbMat4(T a00, T a01, T a02, T a03, T a10, T a11, T a12, T a13, T a20, T a21, T a22, T a23, T a30, T a31, T a32,
         T a33);
  explicit WbMat4(const T m[4][4]) { setValue(m); }
  // Element-wise conversion from a matrix of the other precision.
  template <class U, class = std::enable_if_t<!std::is_same_v<U, T>>>
  explicit WbMat4(const WbMat4<U>& other) {
    setValue(other);
  }

  static WbMat4 identity() { return WbMat4(); }
  void makeIdentity();

  void setValue(const T m[4][4]);
  void setValue(const WbMat4& other) { *this = other; }
  template <class U>
  void setValue(const WbMat4<U>& other) {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) m_[r][c] = static_cast<T>(other[r][c]);
  }
  void getValue(T m[4][4]) const;

  T* operator[](int row) { return m_[row]; }
  const T* operator[](int row) const { return m_[row]; }

  bool operator==(const WbMat4& o) const;
  bool operator!=(const WbMat4& o) const { return !(*this == o); }

  // this x other: this applies first, then other.
  WbMat4 operator*(const WbMat4& other) const;
  WbMat4& operator*=(const WbMat4& other) { return *this = *this * other; }

  // The inverse, computed in double precision. A singular matrix has none:
  // every element of the result is then NaN, so the failure cannot pass
  // unnoticed.
  WbMat4 inverse() const;

  // Each of these replaces the whole matrix.
  void setTranslate(const Vec& t);
  void setScale(T s);
  void setScale(const WbVec3d& s);
  void setRotate(const WbRot<T>& r);

  // Point p to p x M (divided by the homogeneous coordinate when it is
  // neither 0 nor 1). Computed in the wider of the two precisions.
  template <class U>
  void multVecMatrix(const WbVec<U, 3>& src, WbVec<U, 3>& dst) const {
    using W = decltype(T() * U());
    W p[3] = {W(src[0]), W(src[1]), W(src[2])};
    W out[4];
    for (int c = 0; c < 4; ++c) out[c] = p[0] * W(m_[0][c]) + p[1] * W(m_[1][c]) + p[2] * W(m_[2][c]) + W(m_[3][c]);
    if (out[3] != W(0) && out[3] != W(1))
      for (int c = 0; c < 3; ++c) out[c] /= out[3];
    dst = WbVec<U, 3>(out[0], out[1], out[2]);
  }
  // A direction: the linear part only, no translation.
  template <class U>
  void multDirMatrix(const WbVec<U, 3>& src, WbVec<U, 3>& dst) const {
    using W = decltype(T() * U());
    W p[3] = {W(src[0]), W(src[1]), W(src[2])};
    W out[3];
    for (int c = 0; c < 3; ++c) out[c] = p[0] * W(m_[0][c]) + p[1] * W(m_[1][c]) + p[2] * W(m_[2][c]);
    dst = WbVec<U, 3>(out[0], out[1], out[2]);
  }

  // The matrix that scales along the axes of `so` by `s`, then rotates by
  // `r`, both about the centre `c`, then translates by `t`:
  //   T(-c) x SO^-1 x S x SO x R x T(c) x T(t).
  void setTransform(const Vec& t, const WbRot<T>& r, const Vec& s, const WbRot<T>& so, const Vec& c);
  // The decomposition of an affine matrix into those parts about the given
  // centre, so that setTransform(t, r, s, so, c) gives the matrix back. The
  // scale is the stretch of the polar decomposition; a matrix that mirrors
  // gets three negative scales; axes without stretch (a singular matrix)
  // get scale 0. Computed in double precision.
  void getTransform(Vec& t, WbRot<T>& r, Vec& s, WbRot<T>& so, const Vec& c) const;

 private:
  T m_[4][4];
};

#endif
