#ifndef WBLIB_WBVEC_H
#define WBLIB_WBVEC_H

#include <cmath>
#include <type_traits>

// Small fixed-size vectors: dimensions, voxel sizes, points, directions.
// A default-constructed vector is all zeros.
template <class T, int N>
class WbVec {
  static_assert(N >= 2 && N <= 4, "WbVec holds 2 to 4 values");

 public:
  constexpr WbVec() : v_{} {}

  template <class... A, class = std::enable_if_t<sizeof...(A) == N && (std::is_arithmetic_v<A> && ...)>>
  constexpr WbVec(A... values) : v_{static_cast<T>(values)...} {}

  // Element-wise conversion from a vector of another element type.
  template <class U, class = std::enable_if_t<!std::is_same_v<U, T>>>
  constexpr explicit WbVec(const WbVec<U, N>& other) : v_{} {
    for (int i = 0; i < N; ++i) v_[i] = static_cast<T>(other[i]);
  }

  constexpr T& operator[](int i) { return v_[i]; }
  constexpr const T& operator[](int i) const { return v_[i]; }
  T* data() { return v_; }
  const T* data() const { return v_; }

  constexpr T x() const { return v_[0]; }
  constexpr T y() const { return v_[1]; }
  constexpr T z() const {
    static_assert(N >= 3, "no z in a 2-vector");
    return v_[2];
  }
  constexpr T w() const {
    static_assert(N >= 4, "no w below 4 values");
    return v_[3];
  }

  constexpr bool operator==(const WbVec& o) const {
    for (int i = 0; i < N; ++i)
      if (!(v_[i] == o.v_[i])) return false;
    return true;
  }
  constexpr bool operator!=(const WbVec& o) const { return !(*this == o); }

  constexpr WbVec operator+(const WbVec& o) const {
    WbVec r;
    for (int i = 0; i < N; ++i) r.v_[i] = v_[i] + o.v_[i];
    return r;
  }
  constexpr WbVec operator-(const WbVec& o) const {
    WbVec r;
    for (int i = 0; i < N; ++i) r.v_[i] = v_[i] - o.v_[i];
    return r;
  }
  constexpr WbVec operator-() const {
    WbVec r;
    for (int i = 0; i < N; ++i) r.v_[i] = -v_[i];
    return r;
  }
  constexpr WbVec operator*(T s) const {
    WbVec r;
    for (int i = 0; i < N; ++i) r.v_[i] = v_[i] * s;
    return r;
  }
  constexpr WbVec& operator+=(const WbVec& o) { return *this = *this + o; }
  constexpr WbVec& operator-=(const WbVec& o) { return *this = *this - o; }
  constexpr WbVec& operator*=(T s) { return *this = *this * s; }

  constexpr T dot(const WbVec& o) const {
    T s = T(0);
    for (int i = 0; i < N; ++i) s += v_[i] * o.v_[i];
    return s;
  }
  T length() const { return static_cast<T>(std::sqrt(dot(*this))); }
  // Scales the vector to unit length and returns its former length; a zero
  // vector is left as it is.
  T normalize() {
    T len = length();
    if (len > T(0))
      for (int i = 0; i < N; ++i) v_[i] /= len;
    return len;
  }
  constexpr WbVec cross(const WbVec& o) const {
    static_assert(N == 3, "cross product of 3-vectors only");
    return WbVec(v_[1] * o.v_[2] - v_[2] * o.v_[1], v_[2] * o.v_[0] - v_[0] * o.v_[2],
                 v_[0] * o.v_[1] - v_[1] * o.v_[0]);
  }

 private:
  T v_[N];
};

using WbVec2f = WbVec<float, 2>;
using WbVec3i = WbVec<int, 3>;
using WbVec3f = WbVec<float, 3>;
using WbVec3d = WbVec<double, 3>;
using WbVec4i = WbVec<int, 4>;

#endif
