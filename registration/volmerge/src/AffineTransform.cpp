#include "volmerge/AffineTransform.h"

#include <cmath>
#include <cstdio>

#include "volmerge/TransformRule.h"
#include "volmerge/TypedData.h"

namespace {

constexpr double DegreesToRadians = 0.017453292519943295;
constexpr double MinusRadiansToDegrees = -57.29577951308232;
constexpr double Pi = 3.141592653589793;
// Rows of the linear part shorter than this make a matrix singular; the
// angle extraction treats shorter projections as zero.
constexpr double Tiny = 0.001;

WbMat4<double> translation(const WbVec3d& v) {
  WbMat4<double> m;
  m.setTranslate(v);
  return m;
}

WbVec3d row(const WbMat4<double>& m, int r) {
  return WbVec3d(m[r][0], m[r][1], m[r][2]);
}

double determinant3(const WbVec3d& r0, const WbVec3d& r1, const WbVec3d& r2) {
  return r0.dot(r1.cross(r2));
}

// The rows of the linear part of m with the shears taken out: row x loses
// its projection on row y, row y its projection on row z, then row z its
// projection on the new row x. shears receives the three coefficients
// (parameters 9-11). What is left of a row is its scale, which must reach
// Tiny (a NaN from a zero row does not).
void removeShears(const WbMat4<double>& m, WbVec3d rows[3], double shears[3]) {
  rows[0] = row(m, 0);
  rows[1] = row(m, 1);
  rows[2] = row(m, 2);
  shears[0] = rows[1].dot(rows[0]) / rows[1].dot(rows[1]);
  rows[0] -= rows[1] * shears[0];
  shears[1] = rows[2].dot(rows[1]) / rows[2].dot(rows[2]);
  rows[1] -= rows[2] * shears[1];
  shears[2] = rows[0].dot(rows[2]) / rows[0].dot(rows[0]);
  rows[2] -= rows[0] * shears[2];
}

bool hasScale(const WbVec3d& shearFreeRow) {
  return shearFreeRow.length() >= Tiny;
}

// d x L, L the linear part of m.
WbVec3d timesLinear(const WbVec3d& d, const WbMat4<double>& m) {
  return row(m, 0) * d[0] + row(m, 1) * d[1] + row(m, 2) * d[2];
}

// Moves the centre entries 12-14 of p to c, keeping the mapping of the
// matrix m whose parameters p are: t becomes t - d + d x L, d = c - old c.
void moveCenter(WbDVector<double>& p, const WbMat4<double>& m, const WbVec3d& c) {
  const WbVec3d d = c - WbVec3d(p[12], p[13], p[14]);
  const WbVec3d t = WbVec3d(p[0], p[1], p[2]) - d + timesLinear(d, m);
  for (int k = 0; k < 3; ++k) {
    p[k] = t[k];
    p[12 + k] = c[k];
  }
}

}  // namespace

AffineTransform::AffineTransform() : model(nullptr), activeDOF(12), savedScale(1.0) {
  resetParameters();
}

AffineTransform::AffineTransform(const WbDArray<TypedData*>& referenceLevels, TypedData* model, int activeDOF)
    : referenceLevels(referenceLevels), model(model), activeDOF(activeDOF), savedScale(1.0) {
  resetParameters();
  computeMatrixFromVolumes();
}

AffineTransform::~AffineTransform() = default;

void AffineTransform::resetParameters() {
  parameters.resize(NumParameters);
  parameters.fill(0.0);
  parameters[6] = parameters[7] = parameters[8] = 1.0;
}

void AffineTransform::updateTransform() {}

double AffineTransform::parameterStep(int index, const WbVec3d& size) {
  if (index >= activeDOF) return 0.0;
  const double x = size[0], y = size[1], z = size[2];
  switch (index) {
    case 0:
    case 1:
    case 2: return 1.0;
    case 3: return 1080.0 / (Pi * std::sqrt(y * y + z * z));
    case 4: return 1080.0 / (Pi * std::sqrt(x * x + z * z));
    case 5: return 1080.0 / (Pi * std::sqrt(x * x + y * y));
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11: {
      double m = 0.0;
      if (x > m) m = x;
      if (y > m) m = y;
      if (z > m) m = z;
      return 4.0 / m;
    }
    default: return 1.0;
  }
}

void AffineTransform::setActiveDOF(int n) {
  if (n == 7 && activeDOF != 7) savedScale = parameters[6];
  activeDOF = n;
}

void AffineTransform::computeMatrixFromVolumes() {
  const TypedData* reference = referenceLevels.isEmpty() ? nullptr : referenceLevels[0];
  WbMat4<double> wr, wm;
  WbVec3d originR, originM;
  if (reference != nullptr) {
    wr.setValue(reference->transform);
    originR = reference->origin();
  }
  if (model != nullptr) {
    wm.setValue(model->transform);
    originM = model->origin();
  }
  worldMatrix = wm;
  boxMatrix = translation(originM) * wm * wr.inverse() * translation(-originR);
  decomposeCurrentMatrix();
}

void AffineTransform::decomposeCurrentMatrix() {
  decomposeMatrix(boxMatrix, parameters);
}

void AffineTransform::composeMatrix() {
  WbDVector<double>& p = parameters;
  if (activeDOF == 7 && savedScale > 0.0 && p[6] != savedScale) {
    const double ratio = p[6] / savedScale;
    p[7] *= ratio;
    p[8] *= ratio;
    savedScale = p[6];
  }
  const double cx = std::cos(p[3] * DegreesToRadians), sx = std::sin(p[3] * DegreesToRadians);
  const double cy = std::cos(p[4] * DegreesToRadians), sy = std::sin(p[4] * DegreesToRadians);
  const double cz = std::cos(p[5] * DegreesToRadians), sz = std::sin(p[5] * DegreesToRadians);
  WbVec3d r0 = WbVec3d(cz * cy, -sz * cy, -sy) * p[6];
  WbVec3d r1 = WbVec3d(sy * sx * cz + sz * cx, cz * cx - sy * sx * sz, cy * sx) * p[7];
  WbVec3d r2 = WbVec3d(sy * cx * cz - sz * sx, -sy * cx * sz - cz * sx, cy * cx) * p[8];
  r2 += r0 * p[11];
  r1 += r2 * p[10];
  r0 += r1 * p[9];
  const WbVec3d c(p[12], p[13], p[14]);
  const WbVec3d t = WbVec3d(p[0], p[1], p[2]) + c - (r0 * c[0] + r1 * c[1] + r2 * c[2]);
  boxMatrix = WbMat4<double>(r0[0], r0[1], r0[2], 0.0, r1[0], r1[1], r1[2], 0.0, r2[0], r2[1], r2[2], 0.0, t[0], t[1],
                             t[2], 1.0);

  const TypedData* reference = referenceLevels.isEmpty() ? nullptr : referenceLevels[0];
  WbMat4<double> wr;
  WbVec3d originR, originM;
  if (reference != nullptr) {
    wr.setValue(reference->transform);
    originR = reference->origin();
  }
  if (model != nullptr) originM = model->origin();
  worldMatrix = translation(-originM) * boxMatrix * translation(originR) * wr;
}

void AffineTransform::applyToModel() {
  composeMatrix();
  if (model != nullptr) model->setTransform(WbMat4<float>(worldMatrix));
}

int AffineTransform::decomposeMatrix(const WbMat4<double>& m, WbDVector<double>& p) {
  if (p.size() < NumParameters) p.resize(NumParameters);
  p.fill(0.0);
  WbVec3d rows[3];
  double shears[3];
  removeShears(m, rows, shears);
  const WbVec3d &n0 = rows[0], &n1 = rows[1], &n2 = rows[2];
  for (int k = 0; k < 3; ++k) p[9 + k] = shears[k];

  p[0] = m[3][0];
  p[1] = m[3][1];
  p[2] = m[3][2];

  for (int k = 0; k < 3; ++k) {
    p[6 + k] = rows[k].length();
    if (!hasScale(rows[k])) {
      std::fputs("\nRegAffineTransform::decomposeMatrix encountered singular matrix.", stderr);
      return 0;
    }
  }
  // The rows are those of a rotation scaled by p6, p7, p8, unless the matrix
  // mirrors: then the rotation's last row points against n2, and the mirror
  // is kept in the z scale instead of being lost.
  if (determinant3(n0, n1, n2) < 0.0) p[8] = -p[8];
  savedScale = p[6];

  const WbVec3d a = n0 * (1.0 / p[6]);
  const WbVec3d b = n2 * (1.0 / p[8]);

  const double h = std::sqrt(a[0] * a[0] + a[1] * a[1]);
  double cz = 1.0, sz = 0.0;
  if (h >= Tiny) {
    cz = a[0] / h;
    sz = a[1] / h;
  }
  p[5] = std::atan2(sz, cz) * MinusRadiansToDegrees;

  const double n = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  if (n >= Tiny) {
    double cy, sy;
    if (h >= Tiny) {
      cy = (a[0] * a[0] + a[1] * a[1]) / (n * h);
      sy = a[2] / n;
    } else {
      cy = a[0] / n;
      sy = a[2] / n;
    }
    p[4] = std::atan2(sy, cy) * MinusRadiansToDegrees;

    const double mm = cy * b[2] - sy * sz * b[1] - sy * cz * b[0];
    const double o = cz * b[1] - sz * b[0];
    const double t = std::sqrt(mm * mm + o * o);
    p[3] = t >= Tiny ? std::atan2(o / t, mm / t) * MinusRadiansToDegrees : std::atan2(0.0, 1.0) * MinusRadiansToDegrees;
  }

  WbVec3d centre;
  if (model != nullptr)
    for (int k = 0; k < 3; ++k) centre[k] = static_cast<double>(model->boundingBox.extent(k)) / 2.0;
  moveCenter(p, m, centre);
  return 1;
}

void AffineTransform::setCenter(const WbVec3d& c) {
  moveCenter(parameters, boxMatrix, c);
}

void AffineTransform::transformDirection(const WbVec3d& in, WbVec3d& out) const {
  out = timesLinear(in, boxMatrix);
}

void AffineTransform::setBoxMatrix(const WbMat4<double>& m) {
  boxMatrix = m;
  decomposeCurrentMatrix();
}

WbRegParametricTransform* AffineTransform::makeInverse() {
  auto* inv = new AffineTransform(referenceLevels, model, activeDOF);
  inv->boxMatrix = boxMatrix.inverse();
  inv->decomposeMatrix(inv->boxMatrix, inv->parameters);
  inv->worldMatrix = worldMatrix.inverse();
  inv->inverse.reset();
  return inv;
}

void AffineTransform::refreshInverse() {
  inverse->activeDOF = activeDOF;
  inverse->boxMatrix = boxMatrix.inverse();
  inverse->decomposeMatrix(inverse->boxMatrix, inverse->parameters);
  inverse->worldMatrix = worldMatrix.inverse();
}

AffineTransform* AffineTransform::getInverse() {
  if (inverse == nullptr) {
    inverse.reset(static_cast<AffineTransform*>(makeInverse()));
  } else {
    refreshInverse();
  }
  return inverse.get();
}

volmerge::TransformProblem volmerge::transformProblem(const WbMat4<float>& m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (!std::isfinite(m[r][c])) return TransformProblem::NotFinite;
  WbVec3d rows[3];
  double shears[3];
  removeShears(WbMat4<double>(m), rows, shears);
  for (const WbVec3d& shearFree : rows)
    if (!hasScale(shearFree)) return TransformProblem::Singular;
  return TransformProblem::None;
}
