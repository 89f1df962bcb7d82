// Matrices and rotations: the row-vector convention, rotations against
// their matrices, inverse, and the transform decomposition round trip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "wblib/WbMat3d.h"
#include "wblib/WbMat4.h"
#include "wblib/WbRot.h"

namespace {

const double Pi = 3.14159265358979323846;

template <class T>
double maxDiff(const WbMat4<T>& a, const WbMat4<T>& b) {
  double d = 0;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) d = std::max(d, std::fabs(double(a[r][c]) - double(b[r][c])));
  return d;
}

WbVec3d randomUnit(std::mt19937& rng) {
  std::normal_distribution<double> n;
  WbVec3d v(n(rng), n(rng), n(rng));
  v.normalize();
  return v;
}

}  // namespace

TEST(WbMat4, RowVectorConventionLeftFactorAppliesFirst) {
  WbMat4<double> T, R;
  T.setTranslate(WbVec3d(1, 2, 3));
  R.setRotate(WbRot<double>(WbVec3d(0, 0, 1), Pi / 2));
  WbVec3d p;
  // Translate first, then turn about z: (1,0,0) -> (2,2,3) -> (-2,2,3).
  (T * R).multVecMatrix(WbVec3d(1, 0, 0), p);
  EXPECT_NEAR(p[0], -2, 1e-12);
  EXPECT_NEAR(p[1], 2, 1e-12);
  EXPECT_NEAR(p[2], 3, 1e-12);
  // The translation sits in row 3.
  EXPECT_EQ(T[3][0], 1.0);
  EXPECT_EQ(T[3][2], 3.0);
  // Directions ignore it.
  (T * R).multDirMatrix(WbVec3d(1, 0, 0), p);
  EXPECT_NEAR(p[0], 0, 1e-12);
  EXPECT_NEAR(p[1], 1, 1e-12);
  // A float matrix applied to a double point works in double.
  WbMat4<float> Tf(T);
  Tf.multVecMatrix(WbVec3d(0.1, 0, 0), p);
  EXPECT_NEAR(p[0], 1.1, 1e-15);
  // Sixteen values in row order.
  WbMat4<float> m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  EXPECT_EQ(m[1][2], 7.0f);
  EXPECT_EQ(m[3][0], 13.0f);
}

TEST(WbRot, RightHandedAndAgreesWithItsMatrix) {
  WbVec3d v;
  WbRot<double>(WbVec3d(0, 0, 2), Pi / 2).multVec(WbVec3d(1, 0, 0), v);
  EXPECT_NEAR(v[1], 1, 1e-15);
  WbRot<double>(WbVec3d(1, 0, 0), Pi / 2).multVec(WbVec3d(0, 1, 0), v);
  EXPECT_NEAR(v[2], 1, 1e-15);

  std::mt19937 rng(7);
  std::uniform_real_distribution<double> angle(-Pi, Pi);
  for (int i = 0; i < 200; ++i) {
    WbRot<double> r(randomUnit(rng), angle(rng));
    WbMat4<double> m;
    m.setRotate(r);
    WbVec3d p = randomUnit(rng) * 3.0, a, b;
    r.multVec(p, a);
    m.multVecMatrix(p, b);
    EXPECT_LT((a - b).length(), 1e-14);
    // And back from the matrix.
    WbRot<double> back;
    back.setValue(m);
    back.multVec(p, b);
    EXPECT_LT((a - b).length(), 1e-14);
  }
}

TEST(WbRot, FromOneDirectionOntoAnother) {
  std::mt19937 rng(11);
  struct Case {
    WbVec3d from, to;
  };
  std::vector<Case> cases = {{WbVec3d(1, 0, 0), WbVec3d(0, 0, 5)},  {WbVec3d(1, 0, 0), WbVec3d(-2, 0, 0)},
                             {WbVec3d(0, 1, 0), WbVec3d(0, -1, 0)}, {WbVec3d(0.3, -0.2, 0.9), WbVec3d(0.3, -0.2, 0.9)},
                             {WbVec3d(0, 0, 1), WbVec3d(0, 0, -1)}, {WbVec3d(1, 1, 1), WbVec3d(-1, -1, -1)}};
  for (int i = 0; i < 100; ++i) cases.push_back({randomUnit(rng), randomUnit(rng)});
  for (const Case& c : cases) {
    WbRot<double> r(c.from, c.to);
    WbVec3d out, want = c.to, from = c.from;
    want.normalize();
    from.normalize();
    r.multVec(from, out);
    EXPECT_LT((out - want).length(), 1e-12) << c.from[0] << " " << c.from[1] << " " << c.from[2];
  }
  // A zero vector gives the identity.
  WbVec3d out;
  WbRot<double>(WbVec3d(0, 0, 0), WbVec3d(1, 0, 0)).multVec(WbVec3d(0, 1, 0), out);
  EXPECT_EQ(out, WbVec3d(0, 1, 0));
}

template <class T>
void expectNearlyOppositeDirectionsCarried() {
  // The second direction is the first turned by pi - delta, built in long
  // double, the two of different lengths; the rotation must carry the first
  // within a few ulps of it. Rounded to T, directions that close to
  // opposite are opposite within T's precision.
  std::mt19937 rng(5);
  std::normal_distribution<double> n;
  const T tolerance = 8 * std::numeric_limits<T>::epsilon();
  const long double lengths[][2] = {{1.0L, 1.0L}, {1000.0L, 1.0L}, {37.3L, 0.013L}};
  for (long double delta : {1e-1L, 1e-3L, 1e-6L, 2e-6L, 1e-9L, 1e-11L, 1e-12L, 1e-15L, 0.0L}) {
    double worst = 0;
    for (int i = 0; i < 600; ++i) {
      const long double* length = lengths[i % 3];
      long double u[3], r[3], p[3], un = 0, pn = 0;
      for (int a = 0; a < 3; ++a) {
        u[a] = n(rng);
        r[a] = n(rng);
        un += u[a] * u[a];
      }
      for (int a = 0; a < 3; ++a) u[a] /= std::sqrt(un);
      for (int a = 0; a < 3; ++a) p[a] = u[(a + 1) % 3] * r[(a + 2) % 3] - u[(a + 2) % 3] * r[(a + 1) % 3];
      for (int a = 0; a < 3; ++a) pn += p[a] * p[a];
      WbVec<T, 3> from, to;
      for (int a = 0; a < 3; ++a) {
        from[a] = static_cast<T>(length[0] * u[a]);
        to[a] = static_cast<T>(length[1] * (-std::cos(delta) * u[a] + std::sin(delta) * p[a] / std::sqrt(pn)));
      }
      // The directions as given, in long double.
      long double fn = 0, tn = 0;
      for (int a = 0; a < 3; ++a) {
        fn += static_cast<long double>(from[a]) * from[a];
        tn += static_cast<long double>(to[a]) * to[a];
      }
      WbVec<T, 3> unitFrom, out;
      for (int a = 0; a < 3; ++a) unitFrom[a] = static_cast<T>(from[a] / std::sqrt(fn));
      WbRot<T>(from, to).multVec(unitFrom, out);
      long double err = 0;
      for (int a = 0; a < 3; ++a) {
        const long double d = out[a] - to[a] / std::sqrt(tn);
        err += d * d;
      }
      worst = std::max(worst, double(std::sqrt(err)));
    }
    EXPECT_LE(worst, tolerance) << (sizeof(T) == 4 ? "float" : "double") << ", " << double(delta)
                                << " rad from opposite";
  }
}

template <class T>
void expectTinyTurnsFromOppositeCarried() {
  // The second direction is the first reversed plus a tiny part along
  // another axis, both exact in T: the rotation must still carry the first
  // within a few ulps of it, however small that part is.
  const T tolerance = 8 * std::numeric_limits<T>::epsilon();
  const long double tiny[] = {1e-11L, 1e-20L, 1e-30L, 1e-160L, 1e-300L};
  const int axes[][2] = {{0, 1}, {2, 0}, {1, 2}};
  for (long double d : tiny) {
    const T part = static_cast<T>(d);
    if (!(part > T(0)) || !std::isnormal(part)) continue;
    for (const auto& a : axes) {
      WbVec<T, 3> from, to, out;
      from[a[0]] = T(1);
      to[a[0]] = T(-1);
      to[a[1]] = part;
      WbRot<T>(from, to).multVec(from, out);
      long double err = 0, tn = 1.0L + static_cast<long double>(part) * part;
      for (int k = 0; k < 3; ++k) {
        const long double e = out[k] - to[k] / std::sqrt(tn);
        err += e * e;
      }
      EXPECT_LE(double(std::sqrt(err)), tolerance)
          << (sizeof(T) == 4 ? "float" : "double") << ", part " << double(d) << " along axis " << a[1];
    }
  }
}

TEST(WbRot, NearlyOppositeDirectionsAreCarriedAccurately) {
  expectNearlyOppositeDirectionsCarried<float>();
  expectNearlyOppositeDirectionsCarried<double>();
  expectTinyTurnsFromOppositeCarried<float>();
  expectTinyTurnsFromOppositeCarried<double>();
}

TEST(WbMat4, InverseAndSingularMatrix) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-2, 2);
  for (int i = 0; i < 50; ++i) {
    WbMat4<double> m;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 3; ++c) m[r][c] = u(rng);
    EXPECT_LT(maxDiff(m * m.inverse(), WbMat4<double>::identity()), 1e-9);
  }
  WbMat4<float> flat;
  flat.setScale(WbVec3d(1, 0, 1));
  WbMat4<float> inv = flat.inverse();
  EXPECT_TRUE(std::isnan(inv[0][0]) && std::isnan(inv[3][3]));
}

TEST(WbMat4, SetTransformScalesAlongOrientationAboutCentre) {
  // Scale 2 along the axis (1,1,0)/sqrt2 about c = (1,1,1), then translate.
  WbRot<double> so(WbVec3d(1, 0, 0), WbVec3d(1, 1, 0));
  WbMat4<double> m;
  m.setTransform(WbVec3d(0, 0, 10), WbRot<double>(), WbVec3d(2, 1, 1), so, WbVec3d(1, 1, 1));
  WbVec3d p;
  m.multVecMatrix(WbVec3d(1, 1, 1), p);  // the centre only moves by t
  EXPECT_LT((p - WbVec3d(1, 1, 11)).length(), 1e-12);
  m.multVecMatrix(WbVec3d(2, 2, 1), p);  // along the scaled axis: twice as far
  EXPECT_LT((p - WbVec3d(3, 3, 11)).length(), 1e-12);
  m.multVecMatrix(WbVec3d(2, 0, 1), p);  // across it: unchanged
  EXPECT_LT((p - WbVec3d(2, 0, 11)).length(), 1e-12);
}

template <class T>
void roundTrip(const WbMat4<T>& m, const WbVec<T, 3>& c, double tolerance) {
  WbVec<T, 3> t, s;
  WbRot<T> r, so;
  m.getTransform(t, r, s, so, c);
  WbMat4<T> back;
  back.setTransform(t, r, s, so, c);
  EXPECT_LT(maxDiff(m, back), tolerance);
}

TEST(WbMat4, GetTransformThenSetTransformGivesTheMatrixBack) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-1, 1), scale(0.2, 3);
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    WbVec3d c(10 * u(rng), 10 * u(rng), 10 * u(rng));
    WbMat4<double> m;
    switch (i % 5) {
      case 0:  // general affine
        for (int r = 0; r < 3; ++r)
          for (int k = 0; k < 3; ++k) m[r][k] = 2 * u(rng);
        break;
      case 1:  // rigid
        m.setTransform(WbVec3d(u(rng), u(rng), u(rng)), WbRot<double>(randomUnit(rng), 3 * u(rng)), WbVec3d(1, 1, 1),
                       WbRot<double>(), c);
        break;
      case 2:  // anisotropic scale with orientation and rotation
        m.setTransform(WbVec3d(u(rng), u(rng), u(rng)), WbRot<double>(randomUnit(rng), 3 * u(rng)),
                       WbVec3d(scale(rng), scale(rng), scale(rng)), WbRot<double>(randomUnit(rng), 3 * u(rng)), c);
        break;
      case 3: {  // mirrored, with a shear
        WbMat4<double> turn;
        turn.setRotate(WbRot<double>(randomUnit(rng), 3 * u(rng)));
        m.setScale(WbVec3d(-scale(rng), scale(rng), scale(rng)));
        m = m * turn;
        m[1][0] += 0.3 * u(rng);
        break;
      }
      case 4:  // singular: rank 2 or 1
        for (int k = 0; k < 3; ++k) {
          m[0][k] = u(rng);
          m[1][k] = (i % 2) ? u(rng) : 2 * m[0][k];
          m[2][k] = 0.5 * m[0][k] - m[1][k];
        }
        break;
    }
    for (int k = 0; k < 3; ++k) m[3][k] = 5 * u(rng);
    roundTrip(m, c, 1e-12);
    roundTrip(WbMat4<float>(m), WbVec3f(c), 2e-5);
  }
}

TEST(WbMat4, RigidDecompositionHasUnitScaleAndTheRotation) {
  WbRot<double> r(WbVec3d(1, 2, 3), 0.7);
  WbVec3d c(5, -4, 2), t(1, 2, 3);
  WbMat4<double> m;
  m.setTransform(t, r, WbVec3d(1, 1, 1), WbRot<double>(), c);
  WbVec3d t2, s2, axis;
  WbRot<double> r2, so2;
  double angle;
  m.getTransform(t2, r2, s2, so2, c);
  EXPECT_LT((t2 - t).length(), 1e-12);
  EXPECT_LT((s2 - WbVec3d(1, 1, 1)).length(), 1e-12);
  r2.getValue(axis, angle);
  WbVec3d want(1, 2, 3);
  want.normalize();
  EXPECT_NEAR(angle, 0.7, 1e-12);
  EXPECT_LT((axis - want).length(), 1e-12);
}

TEST(WbMat3d, RowOrderAndColumns) {
  WbMat3d m(1, 2, 3, 4, 5, 6, 7, 8, 9);
  EXPECT_EQ(m[1][0], 4.0);
  EXPECT_EQ(m.column(2), WbVec3d(3, 6, 9));
  WbMat3d copy;
  copy.setValue(m);
  EXPECT_TRUE(copy == m);
  copy.makeIdentity();
  EXPECT_EQ(copy.column(1), WbVec3d(0, 1, 0));
}
