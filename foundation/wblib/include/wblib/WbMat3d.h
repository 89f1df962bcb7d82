#ifndef WBLIB_WBMAT3D_H
#define WBLIB_WBMAT3D_H

#include "wblib/WbVec.h"

// A 3 x 3 matrix of doubles (principal axes are kept as its columns). A
// default matrix is the identity.
class WbMat3d {
 public:
  WbMat3d() { makeIdentity(); }
  WbMat3d(double a00, double a01, double a02, double a10, double a11, double a12, double a20, double a21, double a22)
      : m_{{a00, a01, a02}, {a10, a11, a12}, {a20, a21, a22}} {}

  void makeIdentity() {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m_[r][c] = r == c ? 1.0 : 0.0;
  }
  void setValue(const WbMat3d& other) { *this = other; }

  double* operator[](int row) { return m_[row]; }
  const double* operator[](int row) const { return m_[row]; }
  WbVec3d column(int c) const { return WbVec3d(m_[0][c], m_[1][c], m_[2][c]); }
  void setColumn(int c, const WbVec3d& v) {
    for (int r = 0; r < 3; ++r) m_[r][c] = v[r];
  }

  bool operator==(const WbMat3d& o) const {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        if (!(m_[r][c] == o.m_[r][c])) return false;
    return true;
  }

 private:
  double m_[3][3];
};

#endif
