// The symmetric eigen solver: worked examples, argument errors, and
// residual and orthogonality over random matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "wblib/WbDMatrix.h"

namespace {

WbDMatrix<double> matrix(int n, std::initializer_list<double> v) {
  WbDMatrix<double> m(n, n);
  int i = 0;
  for (double x : v) m(i / n, i % n) = x, ++i;
  return m;
}

// max |A V - V diag(values)| and max |V^T V - I|.
void residuals(const WbDMatrix<double>& a, const WbDMatrix<double>& v, const double* values, double& res,
               double& orth) {
  const int n = a.rows();
  res = orth = 0;
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      double av = 0, vtv = 0;
      for (int k = 0; k < n; ++k) {
        av += a(r, k) * v(k, c);
        vtv += v(k, r) * v(k, c);
      }
      res = std::max(res, std::fabs(av - v(r, c) * values[c]));
      orth = std::max(orth, std::fabs(vtv - (r == c ? 1.0 : 0.0)));
    }
}

double norm(const WbDMatrix<double>& a) {
  double s = 0;
  for (int r = 0; r < a.rows(); ++r)
    for (int c = 0; c < a.columns(); ++c) s = std::max(s, std::fabs(a(r, c)));
  return s * a.rows();
}

}  // namespace

TEST(EigenSystem, WorkedExamples) {
  WbDMatrix<double> v;
  double d[3];
  ASSERT_EQ(matrix(3, {3, 0, 0, 0, 1, 0, 0, 0, 2}).eigenSystem(v, d), WbDMatrix<double>::EigenOk);
  EXPECT_EQ(d[0], 3.0);
  EXPECT_EQ(d[1], 1.0);
  EXPECT_EQ(d[2], 2.0);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(v(r, c), r == c ? 1.0 : 0.0);

  ASSERT_EQ(matrix(3, {2, 1, 0, 1, 2, 0, 0, 0, 5}).eigenSystem(v, d), 0);
  const double h = std::sqrt(0.5);
  const double want[3][3] = {{h, -h, 0}, {h, h, 0}, {0, 0, 1}};  // columns per eigenvalue 1, 3, 5
  const double values[3] = {1, 3, 5};
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(d[c], values[c], 1e-14);
    double sign = v(0, c) * want[c][0] + v(1, c) * want[c][1] + v(2, c) * want[c][2] < 0 ? -1 : 1;
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(sign * v(r, c), want[c][r], 1e-14);
  }

  double one;
  ASSERT_EQ(matrix(1, {-4.5}).eigenSystem(v, &one), 0);
  EXPECT_EQ(one, -4.5);
  EXPECT_EQ(v(0, 0), 1.0);
}

TEST(EigenSystem, RefusesNonSquareAndNullValues) {
  WbDMatrix<double> v(3, 3);
  v(0, 0) = 42;
  double d[3];
  testing::internal::CaptureStderr();
  EXPECT_EQ(WbDMatrix<double>(2, 3).eigenSystem(v, d), WbDMatrix<double>::EigenBadArgument);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "WbDMatrix::eigenSystem: Must be a square matrix.\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(WbDMatrix<double>(3, 3).eigenSystem(v, nullptr), WbDMatrix<double>::EigenBadArgument);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "WbDMatrix::eigenSystem: NULL pointer argument.\n");
  EXPECT_EQ(v(0, 0), 42.0);  // nothing written
}

TEST(EigenSystem, NonConvergenceIsReportedAsFailure) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  WbDMatrix<double> v;
  double d[3];
  testing::internal::CaptureStdout();
  EXPECT_EQ(matrix(3, {1, nan, 0, nan, 2, 1, 0, 1, 3}).eigenSystem(v, d), WbDMatrix<double>::EigenNoConvergence);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Too many iterations in TQLI\n");
}

TEST(EigenSystem, RotationWhoseInputsUnderflowIsSkipped) {
  // In these matrices a plane rotation of the QL step meets f = g = 0 (the
  // subnormal entries underflow), where c = g / f would be 0/0.
  const double t = 1e-310, m = 4.94066e-324;
  const WbDMatrix<double> cases[] = {
      matrix(4, {1, m, 1, 1, m, -t, 0, 0, 1, 0, -t, -t, 1, 0, -t, 0}),
      matrix(4, {-t, -1, -1, -t, -1, -1, -t, -1, -1, -t, 1, -1, -t, -1, -1, t}),
      matrix(4, {t, t, -t, t, t, -1, 1, -1, -t, 1, -t, -t, t, -1, -t, 0}),
  };
  for (const WbDMatrix<double>& a : cases) {
    WbDMatrix<double> v;
    double d[4], res, orth;
    ASSERT_EQ(a.eigenSystem(v, d), WbDMatrix<double>::EigenOk);
    residuals(a, v, d, res, orth);
    EXPECT_LE(res, 1e-14);
    EXPECT_LE(orth, 1e-14);
  }
}

TEST(EigenSystem, RandomSymmetricMatricesHaveSmallResiduals) {
  std::mt19937 rng(2024);
  std::uniform_real_distribution<double> u(-1, 1);
  std::uniform_int_distribution<int> size(1, 8), kind(0, 3);
  for (int trial = 0; trial < 4000; ++trial) {
    const int n = size(rng);
    WbDMatrix<double> a(n, n);
    const int k = kind(rng);
    const double magnitude = std::pow(10.0, 40 * u(rng));
    for (int r = 0; r < n; ++r)
      for (int c = 0; c <= r; ++c) {
        double x = u(rng) * magnitude;
        if (k == 1 && r != c) x *= 1e-300 / magnitude;  // nearly diagonal, subnormal coupling
        if (k == 2) x = std::round(3 * u(rng));         // small integers: repeated eigenvalues
        if (k == 3 && std::abs(r - c) > 1) x = 0;       // already tridiagonal
        a(r, c) = a(c, r) = x;
      }
    WbDMatrix<double> v;
    std::vector<double> d(static_cast<std::size_t>(n));
    ASSERT_EQ(a.eigenSystem(v, d.data()), 0) << "trial " << trial;
    double res, orth;
    residuals(a, v, d.data(), res, orth);
    const double scale = std::max(norm(a), std::numeric_limits<double>::min());
    EXPECT_LE(res, 1e-12 * scale) << "trial " << trial;
    EXPECT_LE(orth, 1e-12) << "trial " << trial;
  }
}
