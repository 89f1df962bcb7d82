#include "transform_checks.h"

#include <algorithm>
#include <limits>

#include "volmerge/TransformRule.h"
#include "wblib/WbVec.h"

namespace zv::qrn {

bool isFinite(const WbMat4<float>& m) { return volmerge::transformProblem(m) != volmerge::TransformProblem::NotFinite; }

std::string startingTransformProblem(const WbMat4<float>& m) {
  // The engine's own rule: a start it cannot take apart into its parameters
  // prints "decomposeMatrix encountered singular matrix" at every step and
  // ends with NaN (a zero initial matrix) or a zero linear part (a scale of
  // 1e-20), reported as a success.
  switch (volmerge::transformProblem(m)) {
    case volmerge::TransformProblem::NotFinite:
      return "performRegistration(): the initial matrix has an element that is not a finite number";
    case volmerge::TransformProblem::Singular:
      return "performRegistration(): the initial matrix is singular";
    case volmerge::TransformProblem::None:
      break;
  }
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
