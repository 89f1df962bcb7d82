// Eigenvalues and eigenvectors of a real symmetric matrix: Householder
// reduction to tridiagonal form with the transformation accumulated, then
// the QL algorithm with implicit shifts, whose plane rotations are applied to
// the accumulated transformation so that its columns become the
// eigenvectors.
#include <cmath>
#include <cstdio>

#include "wblib/WbDMatrix.h"
#include "wblib/WbMemory.h"

namespace {

// Householder reduction of the n x n matrix `a` (row-major): on return d
// holds the diagonal, e the subdiagonal (e[0] = 0) and a the orthogonal
// matrix of the transformations.
void tridiagonalize(double* a, int n, double* d, double* e) {
  auto A = [a, n](int r, int c) -> double& { return a[r * n + c]; };
  for (int i = n - 1; i >= 1; --i) {
    const int l = i - 1;
    double h = 0.0;
    if (l > 0) {
      double scale = 0.0;
      for (int k = 0; k <= l; ++k) scale += std::fabs(A(i, k));
      if (scale == 0.0) {
        e[i] = A(i, l);
      } else {
        const double invScale = 1.0 / scale;
        for (int k = 0; k <= l; ++k) {
          A(i, k) *= invScale;
          h += A(i, k) * A(i, k);
        }
        double f = A(i, l);
        double g = f >= 0.0 ? -std::sqrt(h) : std::sqrt(h);
        e[i] = scale * g;
        h -= f * g;
        A(i, l) = f - g;
        f = 0.0;
        const double invH = 1.0 / h;
        for (int j = 0; j <= l; ++j) {
          A(j, i) = A(i, j) * invH;
          g = 0.0;
          for (int k = 0; k <= j; ++k) g += A(j, k) * A(i, k);
          for (int k = j + 1; k <= l; ++k) g += A(k, j) * A(i, k);
          e[j] = g * invH;
          f += e[j] * A(i, j);
        }
        const double hh = f / (h + h);
        for (int j = 0; j <= l; ++j) {
          f = A(i, j);
          e[j] = g = e[j] - hh * f;
          for (int k = 0; k <= j; ++k) A(j, k) -= (f * e[k] + g * A(i, k));
        }
      }
    } else {
      e[i] = A(i, l);
    }
    d[i] = h;
  }
  if (n > 0) {
    d[0] = 0.0;
    e[0] = 0.0;
  }
  for (int i = 0; i < n; ++i) {
    const int l = i - 1;
    if (d[i] != 0.0) {
      for (int j = 0; j <= l; ++j) {
        double g = 0.0;
        for (int k = 0; k <= l; ++k) g += A(i, k) * A(k, j);
        for (int k = 0; k <= l; ++k) A(k, j) -= g * A(k, i);
      }
    }
    d[i] = A(i, i);
    A(i, i) = 1.0;
    for (int j = 0; j <= l; ++j) A(j, i) = A(i, j) = 0.0;
  }
}

// The relative tolerance of a negligible subdiagonal element: halve from
// 1e-10 until 1 + eps no longer differs from 1.
double subdiagonalTolerance() {
  volatile double eps = 1e-10;
  while (eps > 1e-35) {
    eps = eps / 2.0;
    volatile double sum = 1.0 + eps;
    if (sum == 1.0) break;
  }
  return eps;
}

// QL iteration with implicit shifts on the tridiagonal (d, e); the rotations
// are applied to the columns of `a`. False when an eigenvalue does not
// converge within 30 iterations.
bool tridiagonalQL(double* d, double* e, int n, double* a) {
  auto A = [a, n](int r, int c) -> double& { return a[r * n + c]; };
  const double eps = subdiagonalTolerance();
  for (int i = 1; i < n; ++i) e[i - 1] = e[i];
  if (n > 0) e[n - 1] = 0.0;

  for (int l = 0; l < n; ++l) {
    int iterations = 0;
    int m;
    do {
      for (m = l; m < n - 1; ++m) {
        const double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
        if (std::fabs(e[m]) <= eps * dd) break;
      }
      if (m == l) break;
      if (iterations == 30) return false;
      ++iterations;

      double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
      double r = std::sqrt(g * g + 1.0);
      g = d[m] - d[l] + e[l] / (g + (g >= 0.0 ? std::fabs(r) : -std::fabs(r)));
      double s = 1.0, c = 1.0, p = 0.0;
      bool underflow = false;
      for (int i = m - 1; i >= l; --i) {
        double f = s * e[i];
        const double b = c * e[i];
        if (f == 0.0 && g == 0.0) {
          // Both rotation inputs vanished (underflow): the rotation would be
          // 0/0. Take the deflation found so far and iterate again.
          d[i + 1] -= p;
          e[m] = 0.0;
          underflow = true;
          break;
        }
        if (std::fabs(f) >= std::fabs(g)) {
          c = g / f;
          r = std::sqrt(c * c + 1.0);
          e[i + 1] = f * r;
          s = 1.0 / r;
          c *= s;
        } else {
          s = f / g;
          r = std::sqrt(s * s + 1.0);
          e[i + 1] = g * r;
          c = 1.0 / r;
          s *= c;
        }
        g = d[i + 1] - p;
        r = (d[i] - g) * s + 2.0 * c * b;
        p = s * r;
        d[i + 1] = g + p;
        g = c * r - b;
        for (int k = 0; k < n; ++k) {
          f = A(k, i + 1);
          A(k, i + 1) = s * A(k, i) + c * f;
          A(k, i) = c * A(k, i) - s * f;
        }
      }
      if (underflow) continue;
      d[l] -= p;
      e[l] = g;
      e[m] = 0.0;
    } while (m != l);
  }
  return true;
}

}  // namespace

template <>
int WbDMatrix<double>::eigenSystem(WbDMatrix<double>& vectors, double* values) const {
  if (rows_ != columns_) {
    std::fputs("WbDMatrix::eigenSystem: Must be a square matrix.\n", stderr);
    return EigenBadArgument;
  }
  const int n = rows_;
  double* e = static_cast<double*>(wbmalloc(sizeof(double) * static_cast<std::size_t>(n)));
  if (values == nullptr || e == nullptr) {
    wbfree(e);
    std::fputs("WbDMatrix::eigenSystem: NULL pointer argument.\n", stderr);
    return EigenBadArgument;
  }
  if (&vectors != this) vectors.resize(n, n);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) vectors(r, c) = (*this)(r, c);

  tridiagonalize(vectors.data(), n, values, e);
  const bool converged = tridiagonalQL(values, e, n, vectors.data());
  wbfree(e);
  if (!converged) {
    std::fputs("Too many iterations in TQLI\n", stdout);
    std::fflush(stdout);
    return EigenNoConvergence;
  }
  return EigenOk;
}

template class WbDMatrix<double>;
