#include "wblib/WbRot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "wblib/WbMat4.h"

template <class T>
void WbRot<T>::setValue(const Vec& axis, T radians) {
  Vec u = axis;
  if (u.normalize() == T(0)) {
    q_[0] = q_[1] = q_[2] = T(0);
    q_[3] = T(1);
    return;
  }
  T s = std::sin(radians / T(2));
  q_[0] = u[0] * s;
  q_[1] = u[1] * s;
  q_[2] = u[2] * s;
  q_[3] = std::cos(radians / T(2));
}

template <class T>
void WbRot<T>::setHalfTurnAcross(const Vec& u) {
  // About the axis perpendicular to u nearest to the coordinate axis that u
  // is least aligned with.
  Vec other(T(1), T(0), T(0));
  if (std::fabs(u[1]) < std::fabs(u[0]) && std::fabs(u[1]) <= std::fabs(u[2]))
    other = Vec(T(0), T(1), T(0));
  else if (std::fabs(u[2]) < std::fabs(u[0]) && std::fabs(u[2]) < std::fabs(u[1]))
    other = Vec(T(0), T(0), T(1));
  Vec perp = u.cross(other);
  perp.normalize();
  q_[0] = perp[0];
  q_[1] = perp[1];
  q_[2] = perp[2];
  q_[3] = T(0);
}

template <class T>
void WbRot<T>::setValue(const Vec& from, const Vec& to) {
  Vec u = from, v = to;
  if (u.normalize() == T(0) || v.normalize() == T(0)) {
    *this = WbRot();
    return;
  }
  // The half-angle quaternion is (u x v, 1 + u.v), normalised. Both parts
  // are taken from s = u + v, which is exact where it is small (the
  // directions nearly opposite): u x v = u x s, and 1 + u.v = |s|^2 / 2 for
  // unit vectors. Forming 1 + u.v itself would cancel there.
  const Vec s = u + v;
  // Directions opposite within the type's precision: s is then only the
  // rounding of u and v, as much along u as across it, and the quaternion
  // below would turn u by up to a few hundred ulps too little.
  T spread = T(0);
  for (int a = 0; a < 3; ++a) spread = std::max(spread, std::fabs(s[a]));
  if (spread <= T(2) * std::numeric_limits<T>::epsilon()) {
    setHalfTurnAcross(u);
    return;
  }
  Vec axis = u.cross(s);
  T w = s.dot(s) / T(2);
  // Taken to the scale of the largest part before the norm: that close to
  // opposite the parts are so small that their squares would lose bits
  // below the normal range (in float from about 1e-19 on).
  T largest = w;
  for (int a = 0; a < 3; ++a) largest = std::max(largest, std::fabs(axis[a]));
  if (largest > T(0)) {
    for (int a = 0; a < 3; ++a) axis[a] /= largest;
    w /= largest;
  }
  const T n = std::sqrt(axis.dot(axis) + w * w);
  if (!(n > T(0))) {
    setHalfTurnAcross(u);
    return;
  }
  q_[0] = axis[0] / n;
  q_[1] = axis[1] / n;
  q_[2] = axis[2] / n;
  q_[3] = w / n;
}

template <class T>
void WbRot<T>::setValue(const WbMat4<T>& rotation) {
  // R[i][j] of the column-vector form is rotation[j][i].
  auto R = [&](int i, int j) { return static_cast<double>(rotation[j][i]); };
  double trace = R(0, 0) + R(1, 1) + R(2, 2);
  double x, y, z, w;
  if (trace > 0) {
    double s = 2.0 * std::sqrt(trace + 1.0);
    w = 0.25 * s;
    x = (R(2, 1) - R(1, 2)) / s;
    y = (R(0, 2) - R(2, 0)) / s;
    z = (R(1, 0) - R(0, 1)) / s;
  } else if (R(0, 0) > R(1, 1) && R(0, 0) > R(2, 2)) {
    double s = 2.0 * std::sqrt(1.0 + R(0, 0) - R(1, 1) - R(2, 2));
    w = (R(2, 1) - R(1, 2)) / s;
    x = 0.25 * s;
    y = (R(0, 1) + R(1, 0)) / s;
    z = (R(0, 2) + R(2, 0)) / s;
  } else if (R(1, 1) > R(2, 2)) {
    double s = 2.0 * std::sqrt(1.0 + R(1, 1) - R(0, 0) - R(2, 2));
    w = (R(0, 2) - R(2, 0)) / s;
    x = (R(0, 1) + R(1, 0)) / s;
    y = 0.25 * s;
    z = (R(1, 2) + R(2, 1)) / s;
  } else {
    double s = 2.0 * std::sqrt(1.0 + R(2, 2) - R(0, 0) - R(1, 1));
    w = (R(1, 0) - R(0, 1)) / s;
    x = (R(0, 2) + R(2, 0)) / s;
    y = (R(1, 2) + R(2, 1)) / s;
    z = 0.25 * s;
  }
  double n = std::sqrt(x * x + y * y + z * z + w * w);
  q_[0] = static_cast<T>(x / n);
  q_[1] = static_cast<T>(y / n);
  q_[2] = static_cast<T>(z / n);
  q_[3] = static_cast<T>(w / n);
}

template <class T>
void WbRot<T>::getValue(Vec& axis, T& radians) const {
  Vec v(q_[0], q_[1], q_[2]);
  T s = v.length();
  if (s == T(0)) {
    axis = Vec(T(0), T(0), T(1));
    radians = T(0);
    return;
  }
  T w = q_[3];
  if (w < T(0)) {  // the same rotation, angle kept in [0, pi]
    v = -v;
    w = -w;
  }
  axis = v * (T(1) / s);
  radians = T(2) * std::atan2(s, w);
}

template <class T>
void WbRot<T>::getMatrix(T m[3][3]) const {
  const T x = q_[0], y = q_[1], z = q_[2], w = q_[3];
  // Column-vector rotation R, stored transposed for the row-vector form.
  const T R[3][3] = {{T(1) - T(2) * (y * y + z * z), T(2) * (x * y - z * w), T(2) * (x * z + y * w)},
                     {T(2) * (x * y + z * w), T(1) - T(2) * (x * x + z * z), T(2) * (y * z - x * w)},
                     {T(2) * (x * z - y * w), T(2) * (y * z + x * w), T(1) - T(2) * (x * x + y * y)}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = R[j][i];
}

template <class T>
void WbRot<T>::multVec(const Vec& src, Vec& dst) const {
  T m[3][3];
  getMatrix(m);
  Vec out;
  for (int c = 0; c < 3; ++c) out[c] = src[0] * m[0][c] + src[1] * m[1][c] + src[2] * m[2][c];
  dst = out;
}

template <class T>
WbRot<T> WbRot<T>::inverse() const {
  WbRot r = *this;
  r.q_[0] = -q_[0];
  r.q_[1] = -q_[1];
  r.q_[2] = -q_[2];
  return r;
}

template class WbRot<float>;
template class WbRot<double>;
