// The affine transform: parameter steps, the seven-parameter tie, the
// centre, composition and decomposition round trips, reflections, the
// singular matrix, construction from the volumes' placement and the cached
// inverse.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "volmerge/AffineTransform.h"
#include "volmerge/TransformRule.h"
#include "volumes.h"

namespace {

double maxDifference(const WbMat4<double>& a, const WbMat4<double>& b) {
  double d = 0;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) d = std::max(d, std::fabs(a[r][c] - b[r][c]));
  return d;
}

// A reference and a model volume with boxes away from the origin.
class Transform : public ::testing::Test {
protected:
  Transform()
      : refVolume(WbPrimType::Uint8, WbVec3i(11, 9, 7), WbBox3f(-5, 5, 2, 10, 1, 7)),
        modelVolume(WbPrimType::Uint8, WbVec3i(9, 11, 5), WbBox3f(3, 11, -4, 16, 0, 12)),
        reference(refVolume.descriptor()),
        model(modelVolume.descriptor()) {
    levels.append(reference.get());
  }
  AffineTransform make() { return AffineTransform(levels, model.get(), 12); }
  static void setParameters(AffineTransform& t, std::initializer_list<double> p) {
    int i = 0;
    for (double v : p) t.getParameters()[i++] = v;
  }

  Volume refVolume, modelVolume;
  std::unique_ptr<TypedData> reference, model;
  WbDArray<TypedData*> levels;
};

TEST_F(Transform, ParameterSteps) {
  AffineTransform t = make();
  const double pi = 3.141592653589793;
  EXPECT_EQ(t.parameterStep(1, WbVec3d(10, 20, 40)), 1.0);
  EXPECT_DOUBLE_EQ(t.parameterStep(6, WbVec3d(10, 20, 40)), 0.1);
  EXPECT_DOUBLE_EQ(t.parameterStep(11, WbVec3d(10, 20, 40)), 0.1);
  EXPECT_DOUBLE_EQ(t.parameterStep(5, WbVec3d(30, 40, 7)), 6.875493541569878);
  EXPECT_DOUBLE_EQ(t.parameterStep(3, WbVec3d(7, 30, 40)), 1080 / (50 * pi));
  EXPECT_DOUBLE_EQ(t.parameterStep(4, WbVec3d(30, 7, 40)), 1080 / (50 * pi));
  t.setActiveDOF(6);
  EXPECT_EQ(t.parameterStep(6, WbVec3d(10, 20, 40)), 0.0);
  EXPECT_EQ(t.parameterStep(5, WbVec3d(30, 40, 7)), 6.875493541569878);
  EXPECT_EQ(t.numParameters(), 15);
  EXPECT_EQ(t.numActiveParameters(), 6);
  t.setActiveDOF(9);
  EXPECT_EQ(t.numActiveParameters(), 9);
}

TEST_F(Transform, SevenParameterStageKeepsTheScaleRatios) {
  AffineTransform t = make();
  t.setActiveDOF(6);
  setParameters(t, {0, 0, 0, 0, 0, 0, 1.0, 2.0, 0.5});
  t.setActiveDOF(7);  // remembers 1.0
  t.getParameters()[6] = 1.1;
  t.composeMatrix();
  EXPECT_DOUBLE_EQ(t.getParameters()[7], 2.2);
  EXPECT_DOUBLE_EQ(t.getParameters()[8], 0.55);
  t.getParameters()[6] = 2.2;
  t.setActiveDOF(7);  // already in stage 7: remembers nothing
  t.composeMatrix();
  EXPECT_DOUBLE_EQ(t.getParameters()[7], 4.4);
  EXPECT_DOUBLE_EQ(t.getParameters()[8], 1.1);
  // A mirrored model keeps its sign in scale 8 and still follows.
  t.getParameters()[8] = -1.1;
  t.getParameters()[6] = 1.1;
  t.composeMatrix();
  EXPECT_DOUBLE_EQ(t.getParameters()[8], -0.55);
}

TEST_F(Transform, TranslationRowIsTheTranslationWithoutLinearChange) {
  AffineTransform t = make();
  setParameters(t, {1.5, -2, 3, 0, 0, 0, 1, 1, 1, 0, 0, 0, 17, -4, 9});
  t.composeMatrix();
  EXPECT_EQ(t.getBoxMatrix()[3][0], 1.5);
  EXPECT_EQ(t.getBoxMatrix()[3][1], -2.0);
  EXPECT_EQ(t.getBoxMatrix()[3][2], 3.0);
}

TEST_F(Transform, CentreIsHalfTheModelBoxAndMovingItKeepsTheMapping) {
  AffineTransform t = make();
  const WbDVector<double>& p = t.getParameters();
  EXPECT_EQ(p[12], 4.0);
  EXPECT_EQ(p[13], 10.0);
  EXPECT_EQ(p[14], 6.0);
  setParameters(t, {1, 2, 3, 10, -20, 30, 1.2, 0.9, 1.1, 0.1, 0, 0.05});
  t.composeMatrix();
  const WbMat4<double> before = t.getBoxMatrix();
  t.setCenter(WbVec3d(-3, 7, 2));
  t.composeMatrix();
  EXPECT_LT(maxDifference(before, t.getBoxMatrix()), 1e-12);
  EXPECT_EQ(t.getParameters()[12], -3.0);
}

TEST_F(Transform, ComposeDecomposeRoundTrips) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> shift(-20, 20), angle(-80, 80), scale(0.6, 1.6), shear(-0.3, 0.3);
  for (int i = 0; i < 200; ++i) {
    AffineTransform t = make();
    // Shears 10 and 11 together do not come back (see the next test).
    const bool with10 = i % 2 == 0;
    const double s8 = (i % 3 == 0 ? -1 : 1) * scale(random);  // a third mirror
    setParameters(t, {shift(random), shift(random), shift(random), angle(random), angle(random), angle(random),
                      scale(random), scale(random), s8, shear(random), with10 ? shear(random) : 0,
                      with10 ? 0 : shear(random), t.getParameters()[12], t.getParameters()[13], t.getParameters()[14]});
    const WbDVector<double> original = t.getParameters();
    t.composeMatrix();
    const WbMat4<double> m = t.getBoxMatrix();
    WbDVector<double> p;
    ASSERT_EQ(t.decomposeMatrix(m, p), 1);
    for (int k = 0; k < 15; ++k) EXPECT_NEAR(p[k], original[k], 1e-9) << "entry " << k << ", case " << i;
    t.getParameters() = p;
    t.composeMatrix();
    EXPECT_LT(maxDifference(m, t.getBoxMatrix()), 1e-10) << i;
  }
}

TEST_F(Transform, ShearsTenAndElevenTogetherDoNotComeBack) {
  AffineTransform t = make();
  setParameters(t, {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0.2, 0.3});
  t.composeMatrix();
  const WbMat4<double> m = t.getBoxMatrix();
  t.decomposeCurrentMatrix();
  t.composeMatrix();
  EXPECT_GT(maxDifference(m, t.getBoxMatrix()), 1e-3);
}

TEST_F(Transform, AMirrorSurvivesDecomposition) {
  AffineTransform t = make();
  // Mirror x about the model's centre: no rotation can give this matrix.
  WbMat4<double> mirror(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 8, 0, 0, 1);
  t.setBoxMatrix(mirror);
  const WbDVector<double>& p = t.getParameters();
  EXPECT_LT(p[8], 0.0);
  t.composeMatrix();
  EXPECT_LT(maxDifference(mirror, t.getBoxMatrix()), 1e-12);
}

TEST_F(Transform, SingularMatrixIsReported) {
  AffineTransform t = make();
  WbMat4<double> flat(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  WbDVector<double> p;
  testing::internal::CaptureStderr();
  EXPECT_EQ(t.decomposeMatrix(flat, p), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\nRegAffineTransform::decomposeMatrix encountered singular matrix.");
}

// The rule a caller asks before handing a transform over is the one the
// decomposition applies: Singular exactly when decomposeMatrix refuses the
// matrix, around the 0.001 floor and with rows that lean on each other.
TEST_F(Transform, TransformRuleIsTheDecompositionsRule) {
  auto rows = [](float x0, float x1, float x2, float y0, float y1, float y2, float z0, float z1, float z2) {
    return WbMat4<float>(x0, x1, x2, 0, y0, y1, y2, 0, z0, z1, z2, 0, 5, -7, 1e6f, 1);
  };
  using volmerge::TransformProblem;
  const struct {
    const char* what;
    WbMat4<float> m;
    TransformProblem problem;
  } cases[] = {
      {"identity with a translation", rows(1, 0, 0, 0, 1, 0, 0, 0, 1), TransformProblem::None},
      {"mirror and scales", rows(-2, 0, 0, 0, 0.5f, 0, 0, 0, -3), TransformProblem::None},
      {"scale 0.0011", rows(0.0011f, 0, 0, 0, 1, 0, 0, 0, 1), TransformProblem::None},
      {"scale 0.0009", rows(1, 0, 0, 0, 1, 0, 0, 0, 0.0009f), TransformProblem::Singular},
      {"x leans on y", rows(1, 1.0005f, 0, 1, 1, 0, 0, 0, 1), TransformProblem::Singular},
      {"x leans less on y", rows(1, 1.01f, 0, 1, 1, 0, 0, 0, 1), TransformProblem::None},
      {"z leans on the new x", rows(1, 0, 0, 0, 1, 0, 1, 0, 0.0005f), TransformProblem::Singular},
      {"zero", rows(0, 0, 0, 0, 0, 0, 0, 0, 0), TransformProblem::Singular},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.problem, volmerge::transformProblem(c.m));
    AffineTransform t = make();
    WbDVector<double> p;
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.problem == TransformProblem::None ? 1 : 0, t.decomposeMatrix(WbMat4<double>(c.m), p));
    testing::internal::GetCapturedStderr();
  }
  for (float bad : {std::nanf(""), INFINITY, -INFINITY}) {
    for (int at : {0, 7, 13, 15}) {
      WbMat4<float> m;
      m[at / 4][at % 4] = bad;
      EXPECT_EQ(TransformProblem::NotFinite, volmerge::transformProblem(m)) << at;
    }
  }
}

TEST_F(Transform, StartsFromThePlacementTheVolumesHave) {
  WbMat4<float> wr, wm;
  wr.setTransform(WbVec3f(1, -2, 3), WbRot<float>(WbVec3f(0, 0, 1), 0.2f), WbVec3f(1, 1, 1), WbRot<float>(),
                  WbVec3f(0, 0, 0));
  wm.setTransform(WbVec3f(-4, 5, 0.5f), WbRot<float>(WbVec3f(1, 2, 3), 0.4f), WbVec3f(1.1f, 0.9f, 1.2f), WbRot<float>(),
                  WbVec3f(2, 2, 2));
  reference->setTransform(wr);
  model->setTransform(wm);
  AffineTransform t = make();
  EXPECT_EQ(t.getWorldMatrix(), WbMat4<double>(wm));
  t.applyToModel();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(model->transform[r][c], wm[r][c], 2e-5) << r << c;
  // boxMatrix carries model box-relative points to reference box-relative ones.
  const WbVec3d p(1, 2, 3);
  WbVec3d viaBox, viaWorld;
  t.getBoxMatrix().multVecMatrix(p, viaBox);
  WbMat4<double>(wm).multVecMatrix(p + model->origin(), viaWorld);
  WbMat4<double>(wr).inverse().multVecMatrix(viaWorld, viaWorld);
  viaWorld -= reference->origin();
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(viaBox[k], viaWorld[k], 1e-5);
}

TEST_F(Transform, InverseIsCachedAndKeptUpToDate) {
  AffineTransform t = make();
  setParameters(t, {1, 2, 3, 10, 20, 30, 1.1, 1, 0.9});
  t.applyToModel();
  AffineTransform* inv = t.getInverse();
  EXPECT_LT(maxDifference(t.getWorldMatrix() * inv->getWorldMatrix(), WbMat4<double>()), 1e-12);
  EXPECT_LT(maxDifference(t.getBoxMatrix() * inv->getBoxMatrix(), WbMat4<double>()), 1e-12);
  t.getParameters()[0] = 7;
  t.setActiveDOF(6);
  t.applyToModel();
  EXPECT_EQ(t.getInverse(), inv);
  EXPECT_EQ(inv->numActiveParameters(), 6);
  EXPECT_LT(maxDifference(t.getWorldMatrix() * inv->getWorldMatrix(), WbMat4<double>()), 1e-12);
  std::unique_ptr<WbRegParametricTransform> fresh(t.makeInverse());
  EXPECT_LT(maxDifference(static_cast<AffineTransform*>(fresh.get())->getWorldMatrix(), inv->getWorldMatrix()),
            0.0 + 1e-15);
}

TEST(AffineTransformDefault, IsTheIdentityWithTwelveActiveParameters) {
  AffineTransform t;
  EXPECT_EQ(t.numActiveParameters(), 12);
  for (int k = 0; k < 15; ++k) EXPECT_EQ(t.getParameters()[k], (k >= 6 && k <= 8) ? 1.0 : 0.0);
  t.composeMatrix();
  EXPECT_EQ(t.getBoxMatrix(), WbMat4<double>());
}

}  // namespace
