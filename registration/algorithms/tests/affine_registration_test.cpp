// Centre and principal-axes pre-alignment on small synthetic volumes.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "fakes.h"
#include "wbalignkit/WbAffineRegistration.h"
#include "wbalignkit/WbRegCorrelationRatio.h"

namespace {

const double Pi = 3.14159265358979323846;

struct Volume {
  WbVec3i dims;
  WbBoundingBox box;
  WbVec3f voxelSize{1, 1, 1};
  std::vector<float> voxels;

  explicit Volume(int n) : dims(n, n, n), box(WbBox3f(0, n - 1, 0, n - 1, 0, n - 1)), voxels(std::size_t(n) * n * n) {}
  WbTypedPointer data() { return WbTypedPointer(voxels.data(), WbPrimType::Float); }
  float& at(int x, int y, int z) { return voxels[(std::size_t(z) * dims[1] + y) * dims[0] + x]; }

  // Trilinear value at a position in box coordinates; false outside.
  bool sample(const WbVec3d& p, double& v) const {
    double c[3];
    int i[3];
    for (int a = 0; a < 3; ++a) {
      c[a] = (p[a] - box.min(a)) / voxelSize[a];
      if (!(c[a] >= 0 && c[a] <= dims[a] - 1)) return false;
      i[a] = std::min(static_cast<int>(c[a]), dims[a] - 2);
      c[a] -= i[a];
    }
    v = 0;
    for (int k = 0; k < 8; ++k) {
      double w = 1;
      int q[3];
      for (int a = 0; a < 3; ++a) {
        int bit = (k >> a) & 1;
        w *= bit ? c[a] : 1 - c[a];
        q[a] = i[a] + bit;
      }
      v += w * voxels[(std::size_t(q[2]) * dims[1] + q[1]) * dims[0] + q[0]];
    }
    return true;
  }
};

class CountingTransform : public FakeTransform {
 public:
  explicit CountingTransform(int* live) : live(live) { ++*live; }
  ~CountingTransform() override { --*live; }
  int* live;
};

class VolumeRegistration;

// The correlation of the reference with the model placed by the current
// model transform, over every reference voxel.
class PlacementFunctional : public WbRegFunctional {
 public:
  PlacementFunctional(VolumeRegistration* r, int* live);
  ~PlacementFunctional() override { --*live; }
  double estimateGradient(WbDVector<double>&, double, bool) override { return 0; }
  double evaluate() override;
  VolumeRegistration* registration;
  int* live;
};

class VolumeRegistration : public StubbedRegistration<WbAffineRegistration> {
 public:
  VolumeRegistration(WbRegOptimizerCallback* cb, Volume* reference, Volume* model)
      : StubbedRegistration(cb), reference(reference), model(model) {}

  WbRegFunctional* createFunctionalAtResolution(WbVec3i& coarsest) override {
    asked = coarsest;
    return new PlacementFunctional(this, &liveFunctionals);
  }
  WbRegParametricTransform* createTransformFromMatrix() override {
    ++transformsMade;
    return new CountingTransform(&liveTransforms);
  }
  void createFunctionals() override {}
  void createOptimizer(WbOptimizer::OptimizerType) override {}
  WbBoundingBox getReferenceBox() override { return reference->box; }
  WbBoundingBox getModelBox() override { return model->box; }
  WbOptimizer* replaceOptimizer(double, double) override { return nullptr; }

  WbVec3d center(Volume& v, WbProgressInterface* progress = nullptr) {
    return computeCenter(v.data(), v.box, v.dims, v.voxelSize, 1, progress);
  }
  bool alignAxes(WbMat4<float>& result, WbVec3i& resolution, WbProgressInterface* progress = nullptr) {
    return computeMatrixForAligningPrincipalAxes(result, reference->data(), reference->box, reference->dims,
                                                 reference->voxelSize, WbMat4<float>(), true, model->data(), model->box,
                                                 model->dims, model->voxelSize, resolution, progress);
  }

  Volume* reference;
  Volume* model;
  WbVec3i asked;
  std::vector<std::pair<double, WbMat4<float>>> tried;  // value and placement of each evaluation
  int liveFunctionals = 0, liveTransforms = 0, transformsMade = 0, evaluations = 0;
};

PlacementFunctional::PlacementFunctional(VolumeRegistration* r, int* live)
    : WbRegFunctional(nullptr, new WbRegCorrelationRatio(-1e30, 1e30, -1e30, 1e30, 0.0f, 0.0), nullptr),
      registration(r),
      live(live) {
  ++*live;
}

double PlacementFunctional::evaluate() {
  ++registration->evaluations;
  const WbMat4<double> toModel = WbMat4<double>(registration->getModelTransform()).inverse();
  Volume& ref = *registration->reference;
  metric->reset();
  for (int z = 0; z < ref.dims[2]; ++z)
    for (int y = 0; y < ref.dims[1]; ++y)
      for (int x = 0; x < ref.dims[0]; ++x) {
        WbVec3d q;
        toModel.multVecMatrix(WbVec3d(x, y, z), q);
        double m;
        if (registration->model->sample(q, m)) metric->increment(ref.at(x, y, z), m);
      }
  const double value = metric->getResult();
  registration->tried.push_back({value, registration->getModelTransform()});
  return value;
}

// An asymmetric object: an ellipsoidal blob with two smaller blobs that tell
// its axes' directions apart.
double object(const WbVec3d& p) {
  const WbVec3d c(20.5, 19.0, 20.2), s(7.0, 4.0, 2.5);
  const WbVec3d d = p - c;
  double e = 0;
  for (int a = 0; a < 3; ++a) e += d[a] * d[a] / (s[a] * s[a]);
  const WbVec3d b1 = p - (c + WbVec3d(6, 0, 0)), b2 = p - (c + WbVec3d(0, 3.5, 0));
  return 100 * std::exp(-0.5 * e) + 60 * std::exp(-b1.dot(b1) / 8.0) + 40 * std::exp(-b2.dot(b2) / 4.5);
}

double rotationAngle(const WbMat4<double>& a, const WbMat4<double>& b) {
  double trace = 0;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) trace += a[i][k] * b[i][k];  // trace(A B^T)
  return std::acos(std::clamp((trace - 1) / 2, -1.0, 1.0));
}

}  // namespace

TEST(CentreAlignment, WeightedCentres) {
  FakeCallback cb;
  Volume ones(4), other(4);
  for (float& v : ones.voxels) v = 1;
  VolumeRegistration r(&cb, &ones, &other);
  // Only indices 0 and 2 are visited along each axis.
  EXPECT_EQ(r.center(ones), WbVec3d(1, 1, 1));
  // Negative and not-a-number values weigh nothing; no weight, no centre.
  ones.at(0, 0, 0) = -50;
  ones.at(2, 0, 0) = NAN;
  ones.at(0, 2, 2) = 7;
  WbVec3d c = r.center(ones);
  // Weights 0, 0, 1, 1, 1, 1, 7, 1 at the eight visited voxels.
  EXPECT_NEAR(c[0], 6 / 12.0, 1e-12);
  EXPECT_NEAR(c[1], 20 / 12.0, 1e-12);
  EXPECT_NEAR(c[2], 20 / 12.0, 1e-12);
  EXPECT_EQ(r.center(other), WbVec3d(0, 0, 0));
  WbTypedPointer unknown(ones.voxels.data(), WbPrimType(5));
  EXPECT_EQ(r.computeMatrixForAligningCenters(unknown, ones.box, ones.dims, ones.voxelSize, WbMat4<float>(), unknown,
                                              ones.box, ones.dims, ones.voxelSize, nullptr),
            WbMat4<float>());
}

TEST(CentreAlignment, TranslationThenReferencePlacement) {
  FakeCallback cb;
  Volume ref(21), model(21);
  ref.at(10, 0, 0) = 3;
  model.at(4, 0, 0) = 5;
  VolumeRegistration r(&cb, &ref, &model);
  FakeProgress progress;
  WbMat4<float> m = r.computeMatrixForAligningCenters(ref.data(), ref.box, ref.dims, ref.voxelSize, WbMat4<float>(),
                                                      model.data(), model.box, model.dims, model.voxelSize, &progress);
  WbMat4<float> want;
  want.setTranslate(WbVec3f(6, 0, 0));
  EXPECT_EQ(m, want);
  ASSERT_GE(progress.events.size(), 4u);
  EXPECT_EQ(progress.events.front(), "begin  ");
  EXPECT_EQ(progress.events[1], "status Computing center of reference...");
  EXPECT_EQ(progress.events.back(), "end");

  // W places the moved model: T(6, 0, 0) x W.
  WbMat4<float> W;
  W.setRotate(WbRot<float>(WbVec3f(0, 0, 1), float(Pi / 2)));
  m = r.computeMatrixForAligningCenters(ref.data(), ref.box, ref.dims, ref.voxelSize, W, model.data(), model.box,
                                        model.dims, model.voxelSize, nullptr);
  WbVec3f p;
  m.multVecMatrix(WbVec3f(4, 0, 0), p);
  EXPECT_NEAR(p[0], 0, 1e-5);
  EXPECT_NEAR(p[1], 10, 1e-5);
}

TEST(CentreAlignment, InterruptedWalkGivesTheCentreOfThePartWalked) {
  FakeCallback cb;
  Volume v(6);
  for (int z = 0; z < 6; ++z) v.at(0, 0, z) = 1;
  VolumeRegistration r(&cb, &v, &v);
  FakeProgress progress;
  progress.stopAfter = 2;                               // the first poll comes before the walk
  EXPECT_EQ(r.center(v, &progress), WbVec3d(0, 0, 0));  // slices 0 only
  progress = FakeProgress();
  progress.stopAfter = 3;
  EXPECT_EQ(r.center(v, &progress), WbVec3d(0, 0, 1));  // slices 0 and 2
}

TEST(PrincipalAxes, TurnsAboutAnAxis) {
  FakeCallback cb;
  Volume v(4);
  VolumeRegistration r(&cb, &v, &v);
  WbMat4<float> start;
  start.setTranslate(WbVec3f(1, 2, 3));
  WbVec3d c(1, 0, 0);
  WbMat3d axes;
  for (int axis : {3, -1}) {
    r.placement = start;
    r.rotateModelAroundPrincipalAxis(axis, c, axes, 1.0, WbMat4<float>(), false);
    EXPECT_EQ(r.placement, start);
  }
  r.rotateModelAroundPrincipalAxis(2, c, axes, 0.0, WbMat4<float>(), true);
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(r.placement[i][k], start[i][k], 1e-6);
  // A quarter turn about z through (1, 0, 0), after the current placement.
  r.placement = WbMat4<float>();
  r.rotateModelAroundPrincipalAxis(2, c, axes, Pi / 2, WbMat4<float>(), false);
  WbVec3f p;
  r.placement.multVecMatrix(WbVec3f(2, 0, 0), p);
  EXPECT_NEAR(p[0], 1, 1e-6);
  EXPECT_NEAR(p[1], 1, 1e-6);
}

class PrincipalAxesAlignment : public ::testing::Test {
 protected:
  void SetUp() override {
    // The model shows the reference content moved: model voxel q holds the
    // object at q x G, so G is the placement to recover.
    WbMat4<double> toCentre, back, shift;
    toCentre.setTranslate(WbVec3d(-19.5, -19.5, -19.5));
    back.setTranslate(WbVec3d(19.5, 19.5, 19.5));
    shift.setTranslate(WbVec3d(2.5, -1.5, 3.0));
    WbMat4<double> turn;
    turn.setRotate(WbRot<double>(WbVec3d(1, 2, 0.5), 35 * Pi / 180));
    G = toCentre * turn * back * shift;
    for (int z = 0; z < 40; ++z)
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
          reference.at(x, y, z) = float(object(WbVec3d(x, y, z)));
          WbVec3d p;
          G.multVecMatrix(WbVec3d(x, y, z), p);
          model.at(x, y, z) = float(object(p));
        }
  }
  Volume reference{40}, model{40};
  WbMat4<double> G;
};

TEST_F(PrincipalAxesAlignment, RecoversAKnownRotationAndShift) {
  FakeCallback cb;
  FakeProgress progress;
  VolumeRegistration r(&cb, &reference, &model);
  r.setRegistrationDimension(3);
  WbVec3i resolution(3, 4, 1);
  WbMat4<float> result;
  ASSERT_TRUE(r.alignAxes(result, resolution, &progress));
  EXPECT_EQ(resolution, WbVec3i(2, 2, 1));
  EXPECT_EQ(r.asked, WbVec3i(2, 2, 1));
  EXPECT_EQ(r.evaluations, 24);
  EXPECT_EQ(r.transformsMade, 24);
  EXPECT_EQ(r.liveTransforms, 0);
  EXPECT_EQ(r.liveFunctionals, 0);
  // After the four walks (20 slices each): 0, then 1/24 more per orientation.
  ASSERT_EQ(progress.fractions.size(), 4 * 20 + 25u);
  for (int i = 0; i <= 24; ++i) EXPECT_NEAR(progress.fractions[80 + i], i / 24.0, 1e-6);
  EXPECT_EQ(cb.progress, progress.fractions.back());

  const WbMat4<double> found(result);
  EXPECT_LT(rotationAngle(found, G) * 180 / Pi, 2.0);
  // Points of the object in the model land where G puts them.
  const WbMat4<double> Ginv = G.inverse();
  for (const WbVec3d& objectPoint : {WbVec3d(20.5, 19, 20.2), WbVec3d(26.5, 19, 20.2), WbVec3d(20.5, 22.5, 20.2)}) {
    WbVec3d q, a, b;
    Ginv.multVecMatrix(objectPoint, q);
    found.multVecMatrix(q, a);
    G.multVecMatrix(q, b);
    EXPECT_LT((a - b).length(), 1.0);
  }
}

TEST_F(PrincipalAxesAlignment, InterruptionKeepsTheBestSoFarAndNoDimensionGivesFalse) {
  // An interrupted search stops and answers with the best placement tried so
  // far, the model left at the last one tried; an interruption in the walks
  // gives degenerate axes and the alignment goes on (the progress interface
  // then stays interrupted, so the search stops after its first placement).
  // Without a registration dimension the search is skipped: false, with the
  // model at the axes alignment and `result` untouched.
  struct Case {
    const char* what;
    int dimension, callbackStopAfter, progressStopAfter, evaluations;
    bool answer;
  };
  const Case cases[] = {
      {"stopped through the callback after five orientations", 3, 5, -1, 6, true},
      {"stopped through the progress interface in the model's walks", 3, -1, 50, 1, true},
      {"stopped through the progress interface before the walks", 3, -1, 0, 1, true},
      {"no registration dimension: axes aligned, search skipped", -1, -1, -1, 0, false},
  };
  WbMat4<float> start, untouched(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1);
  start.setTranslate(WbVec3f(0.5f, 0, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeCallback cb;
    cb.stopAfter = c.callbackStopAfter;
    FakeProgress progress;
    progress.stopAfter = c.progressStopAfter;
    VolumeRegistration r(&cb, &reference, &model);
    r.setRegistrationDimension(c.dimension);
    r.placement = start;
    WbVec3i resolution(8, 8, 8);
    WbMat4<float> result = untouched;
    EXPECT_EQ(r.alignAxes(result, resolution, &progress), c.answer);
    EXPECT_EQ(r.evaluations, c.evaluations);
    ASSERT_EQ(r.tried.size(), static_cast<std::size_t>(c.evaluations));
    if (c.answer) {
      std::size_t best = 0;
      for (std::size_t i = 1; i < r.tried.size(); ++i)
        if (r.tried[i].first > r.tried[best].first) best = i;
      EXPECT_EQ(result, r.tried[best].second);
      EXPECT_EQ(r.placement, r.tried.back().second);
      EXPECT_EQ(resolution, WbVec3i(4, 4, 4));
    } else {
      EXPECT_EQ(result, untouched);
      EXPECT_NE(r.placement, start);
      EXPECT_EQ(resolution, WbVec3i(8, 8, 8));
    }
    EXPECT_EQ(progress.events.back(), "end");
    EXPECT_EQ(r.liveFunctionals, 0);
    EXPECT_EQ(r.liveTransforms, 0);
  }
}
