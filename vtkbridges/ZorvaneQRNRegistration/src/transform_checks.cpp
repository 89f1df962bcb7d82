#include "transform_checks.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "wblib/WbVec.h"

namespace zv::qrn {

namespace {

// The engine takes a placement apart into translation, angles, one scale per
// row of the linear part and shears: each row loses its projection on the
// next (x on y, y on z, then z on the new x), and what is left is that row's
// scale. A scale below a thousandth leaves it without parameters: every step
// of the run then prints "decomposeMatrix encountered singular matrix" and the
// run ends with NaN (a zero initial matrix) or a zero linear part (a scale of
// 1e-20), reported as a success.
constexpr double kSmallestScale = 0.001;

WbVec3d linearRow(const WbMat4<float>& m, int r) { return WbVec3d(m[r][0], m[r][1], m[r][2]); }

WbVec3d withoutProjection(const WbVec3d& row, const WbVec3d& on) { return row - on * (on.dot(row) / on.dot(on)); }

bool collapses(const WbMat4<float>& m) {
  WbVec3d x = linearRow(m, 0), y = linearRow(m, 1), z = linearRow(m, 2);
  x = withoutProjection(x, y);
  y = withoutProjection(y, z);
  z = withoutProjection(z, x);
  // NaN (a zero row) fails the comparison too.
  return !(x.length() >= kSmallestScale && y.length() >= kSmallestScale && z.length() >= kSmallestScale);
}

}  // namespace

bool isFinite(const WbMat4<float>& m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (!std::isfinite(m[r][c])) return false;
  return true;
}

std::string startingTransformProblem(const WbMat4<float>& m) {
  if (!isFinite(m)) return "performRegistration(): the initial matrix has an element that is not a finite number";
  if (collapses(m)) return "performRegistration(): the initial matrix is singular";
  return {};
}

bool boxesMeet(const WbBox3f& reference, const WbBox3f& model, const WbMat4<float>& m) {
  double low[3], high[3];
  std::fill(low, low + 3, std::numeric_limits<double>::infinity());
  std::fill(high, high + 3, -std::numeric_limits<double>::infinity());
  for (int corner = 0; corner < 8; ++corner) {
    const WbVec3d p(corner & 1 ? model.max(0) : model.min(0), corner & 2 ? model.max(1) : model.min(1),
                    corner & 4 ? model.max(2) : model.min(2));
    WbVec3d q;
    m.multVecMatrix(p, q);
    for (int k = 0; k < 3; ++k) {
      low[k] = std::min(low[k], q[k]);
      high[k] = std::max(high[k], q[k]);
    }
  }
  for (int k = 0; k < 3; ++k)
    if (!(high[k] >= reference.min(k) && low[k] <= reference.max(k))) return false;
  return true;
}

}  // namespace zv::qrn
