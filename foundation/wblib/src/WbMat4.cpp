#include "wblib/WbMat4.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "wblib/WbDMatrix.h"

namespace {

using M3 = double[3][3];

void mul3(const M3 a, const M3 b, M3 out) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
}

double det3(const M3 m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

WbVec3d crossRows(const double a[3], const double b[3]) {
  return WbVec3d(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]);
}

template <class T>
void rotationMatrix(const WbRot<T>& r, M3 out) {
  T m[3][3];
  r.getMatrix(m);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i][j] = static_cast<double>(m[i][j]);
}

template <class T>
WbRot<T> rotationOf(const M3 m) {
  WbMat4<T> full;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) full[i][j] = static_cast<T>(m[i][j]);
  WbRot<T> r;
  r.setValue(full);
  return r;
}

// Fills the rows of `u` whose flag in `known` is false so that the three
// rows are orthonormal with determinant +1. At least one row is known.
void completeRotationRows(M3 u, const bool known[3]) {
  int nKnown = known[0] + known[1] + known[2];
  if (nKnown == 2) {
    int z = !known[0] ? 0 : !known[1] ? 1 : 2;
    WbVec3d v = crossRows(u[(z + 1) % 3], u[(z + 2) % 3]);
    v.normalize();
    for (int k = 0; k < 3; ++k) u[z][k] = v[k];
    return;
  }
  // One row known: any unit vector perpendicular to it, then the third by
  // the cross product in cyclic order.
  int a = known[0] ? 0 : known[1] ? 1 : 2;
  const double* ua = u[a];
  double e[3] = {0, 0, 0};
  int least = 0;
  for (int k = 1; k < 3; ++k)
    if (std::fabs(ua[k]) < std::fabs(ua[least])) least = k;
  e[least] = 1.0;
  WbVec3d p = crossRows(ua, e);
  p.normalize();
  int b = (a + 1) % 3, c = (a + 2) % 3;
  for (int k = 0; k < 3; ++k) u[b][k] = p[k];
  WbVec3d q = crossRows(u[a], u[b]);
  for (int k = 0; k < 3; ++k) u[c][k] = q[k];
}

}  // namespace

template <class T>
WbMat4<T>::WbMat4(T a00, T a01, T a02, T a03, T a10, T a11, T a12, T a13, T a20, T a21, T a22, T a23, T a30, T a31,
                  T a32, T a33)
    : m_{{a00, a01, a02, a03}, {a10, a11, a12, a13}, {a20, a21, a22, a23}, {a30, a31, a32, a33}} {}

template <class T>
void WbMat4<T>::makeIdentity() {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m_[r][c] = r == c ? T(1) : T(0);
}

template <class T>
void WbMat4<T>::setValue(const T m[4][4]) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m_[r][c] = m[r][c];
}

template <class T>
void WbMat4<T>::getValue(T m[4][4]) const {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m[r][c] = m_[r][c];
}

template <class T>
bool WbMat4<T>::operator==(const WbMat4& o) const {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (!(m_[r][c] == o.m_[r][c])) return false;
  return true;
}

template <class T>
WbMat4<T> WbMat4<T>::operator*(const WbMat4& o) const {
  WbMat4 out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      T s = T(0);
      for (int k = 0; k < 4; ++k) s += m_[r][k] * o.m_[k][c];
      out.m_[r][c] = s;
    }
  return out;
}

template <class T>
WbMat4<T> WbMat4<T>::inverse() const {
  // Gauss-Jordan elimination with partial pivoting, in double precision.
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      a[r][c] = static_cast<double>(m_[r][c]);
      a[r][c + 4] = r == c ? 1.0 : 0.0;
    }
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    if (!(std::fabs(a[pivot][col]) > 0.0) || !std::isfinite(a[pivot][col])) {
      WbMat4 bad;
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) bad.m_[r][c] = std::numeric_limits<T>::quiet_NaN();
      return bad;
    }
    if (pivot != col)
      for (int c = 0; c < 8; ++c) std::swap(a[pivot][c], a[col][c]);
    const double inv = 1.0 / a[col][col];
    for (int c = 0; c < 8; ++c) a[col][c] *= inv;
    for (int r = 0; r < 4; ++r) {
      if (r == col || a[r][col] == 0.0) continue;
      const double f = a[r][col];
      for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
    }
  }
  WbMat4 out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.m_[r][c] = static_cast<T>(a[r][c + 4]);
  return out;
}

template <class T>
void WbMat4<T>::setTranslate(const Vec& t) {
  makeIdentity();
  for (int c = 0; c < 3; ++c) m_[3][c] = t[c];
}

template <class T>
void WbMat4<T>::setScale(T s) {
  makeIdentity();
  m_[0][0] = m_[1][1] = m_[2][2] = s;
}

template <class T>
void WbMat4<T>::setScale(const WbVec3d& s) {
  makeIdentity();
  for (int i = 0; i < 3; ++i) m_[i][i] = static_cast<T>(s[i]);
}

template <class T>
void WbMat4<T>::setRotate(const WbRot<T>& r) {
  makeIdentity();
  T m[3][3];
  r.getMatrix(m);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m_[i][j] = m[i][j];
}

template <class T>
void WbMat4<T>::setTransform(const Vec& t, const WbRot<T>& r, const Vec& s, const WbRot<T>& so, const Vec& c) {
  M3 SO, R, SOinvS, K, L;
  rotationMatrix(so, SO);
  rotationMatrix(r, R);
  // SO^-1 x S: the transpose of SO with its columns scaled.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) SOinvS[i][j] = SO[j][i] * static_cast<double>(s[j]);
  mul3(SOinvS, SO, K);
  mul3(K, R, L);
  makeIdentity();
  const double cd[3] = {double(c[0]), double(c[1]), double(c[2])};
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) m_[i][j] = static_cast<T>(L[i][j]);
    // p -> (p - c) L + c + t
    double row = -(cd[0] * L[0][j] + cd[1] * L[1][j] + cd[2] * L[2][j]) + cd[j] + double(t[j]);
    m_[3][j] = static_cast<T>(row);
  }
}

template <class T>
void WbMat4<T>::getTransform(Vec& t, WbRot<T>& r, Vec& s, WbRot<T>& so, const Vec& c) const {
  M3 A;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) A[i][j] = static_cast<double>(m_[i][j]);

  // Translation: the row is -c A + c + t.
  Vec tOut;
  for (int j = 0; j < 3; ++j) {
    double cA = double(c[0]) * A[0][j] + double(c[1]) * A[1][j] + double(c[2]) * A[2][j];
    tOut[j] = static_cast<T>(double(m_[3][j]) + cA - double(c[j]));
  }

  // Polar decomposition A = K R with K = Q diag(s) Q^T the symmetric
  // stretch: Q and s^2 from the eigen system of A A^T.
  WbDMatrix<double> AAt(3, 3), Qm;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) AAt(i, j) = A[i][0] * A[j][0] + A[i][1] * A[j][1] + A[i][2] * A[j][2];
  double lambda[3] = {0, 0, 0};
  M3 Q = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  if (AAt.eigenSystem(Qm, lambda) == WbDMatrix<double>::EigenOk) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) Q[i][j] = Qm(i, j);
  }
  if (det3(Q) < 0)
    for (int i = 0; i < 3; ++i) Q[i][2] = -Q[i][2];

  double sv[3], lmax = 0;
  for (int i = 0; i < 3; ++i) lmax = std::max(lmax, lambda[i]);
  for (int i = 0; i < 3; ++i) sv[i] = lambda[i] > 0 ? std::sqrt(lambda[i]) : 0.0;

  // Rows of U = diag(1/s) Q^T A; the rotation is Q U. The eigenvalues of
  // A A^T carry an absolute error of about 1e-16 of the largest, so a
  // stretch below 1e-7 of the largest cannot be told from 0: such axes are
  // taken as flat and their rows completed to a rotation.
  M3 U = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  bool known[3] = {false, false, false};
  int order[3] = {0, 1, 2};
  std::sort(order, order + 3, [&](int a, int b) { return sv[a] > sv[b]; });
  for (int n = 0; n < 3; ++n) {
    const int i = order[n];
    if (!(lmax > 0.0) || !(lambda[i] > lmax * 1e-14)) {
      sv[i] = 0.0;
      continue;
    }
    WbVec3d u;
    for (int j = 0; j < 3; ++j) u[j] = (Q[0][i] * A[0][j] + Q[1][i] * A[1][j] + Q[2][i] * A[2][j]) / sv[i];
    // Keep the rows exactly orthonormal: remove what rounding left of the
    // rows of larger stretch.
    for (int m = 0; m < n; ++m) {
      const int k = order[m];
      if (!known[k]) continue;
      const WbVec3d uk(U[k][0], U[k][1], U[k][2]);
      u -= uk * u.dot(uk);
    }
    u.normalize();
    for (int j = 0; j < 3; ++j) U[i][j] = u[j];
    known[i] = true;
  }
  if (known[0] + known[1] + known[2] == 0) {
    // No stretch at all: any rotation will do.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) U[i][j] = Q[j][i];
  } else if (known[0] + known[1] + known[2] < 3) {
    completeRotationRows(U, known);
  }
  M3 R;
  mul3(Q, U, R);
  if (det3(R) < 0) {
    // A mirrors: A = (-K)(-R), with -R a rotation.
    for (int i = 0; i < 3; ++i) {
      sv[i] = -sv[i];
      for (int j = 0; j < 3; ++j) R[i][j] = -R[i][j];
    }
  }
  M3 SO;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) SO[i][j] = Q[j][i];

  t = tOut;
  s = Vec(static_cast<T>(sv[0]), static_cast<T>(sv[1]), static_cast<T>(sv[2]));
  r = rotationOf<T>(R);
  so = rotationOf<T>(SO);
}

template class WbMat4<float>;
template class WbMat4<double>;
