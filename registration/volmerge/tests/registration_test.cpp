#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "phantom.h"
#include "volmerge/KpVolmerge.h"

namespace {

const int kSize = 64;

WbMat4<double> widen(const WbMat4<float>& m) {
  return WbMat4<double>(m);
}
WbMat4<float> narrow(const WbMat4<double>& m) {
  return WbMat4<float>(m);
}

WbBox3i wholeVolume(const WbVec3i& dims) {
  return WbBox3i(0, dims[0] - 1, 0, dims[1] - 1, 0, dims[2] - 1);
}

struct Scenario {
  const char* name;
  WbVec3d voxel;
  KpVolmerge::MetricType metric;
  bool affine;
};

double identity(double v) {
  return v;
}
double inverted(double v) {
  return 1200.0 - v;
}
// Not monotone: the bright blobs fold back down.
double folded(double v) {
  return 600.0 - std::fabs(v - 450.0);
}

class Recovery : public testing::Test {
protected:
  // Registers a model of `truth` onto the reference from `start`; returns
  // the transform found.
  WbMat4<double> registerModel(const Scenario& s, const WbMat4<double>& truth, const WbMat4<double>& start,
                               unsigned threads) {
    const WbVec3i dims(kSize, kSize, kSize);
    const PhantomVolume reference = samplePhantom(dims, s.voxel, WbMat4<double>(), identity);
    const PhantomVolume model =
        samplePhantom(dims, s.voxel, truth, s.metric == KpVolmerge::CorrelationRatio ? inverted : folded);
    KpVolmerge vm;
    vm.setNumThreads(threads);
    vm.setMetricType(s.metric);
    EXPECT_TRUE(vm.setReference(dims, reference.box, wholeVolume(dims),
                                const_cast<std::int16_t*>(reference.voxels.data()), WbPrimType::Int16,
                                KpVolmerge::Factor1))
        << KpVolmerge::lastError();
    EXPECT_TRUE(vm.setTransform(narrow(start)));
    EXPECT_TRUE(vm.setModel(dims, model.box, wholeVolume(dims), const_cast<std::int16_t*>(model.voxels.data()),
                            WbPrimType::Int16, KpVolmerge::Factor1))
        << KpVolmerge::lastError();
    const WbVec3i coarsest = s.voxel[2] > s.voxel[0] ? WbVec3i(4, 4, 2) : WbVec3i(4, 4, 4);
    const WbVec2f steps(8.0f, 0.02f);
    EXPECT_TRUE(vm.doRegistration(steps, coarsest, WbVec4i(1, 0, 0, 0), false)) << KpVolmerge::lastError();
    if (s.affine) {
      EXPECT_TRUE(vm.doRegistration(steps, coarsest, WbVec4i(0, 0, 0, 1), false)) << KpVolmerge::lastError();
    }
    WbMat4<float> found;
    EXPECT_TRUE(vm.getTransform(found));
    box = model.box;
    return widen(found);
  }
  WbBox3f box;
};

const Scenario kScenarios[] = {
    {"rigid, correlation, isotropic", {1, 1, 1}, KpVolmerge::CorrelationRatio, false},
    {"rigid, mutual information, isotropic", {1, 1, 1}, KpVolmerge::NormMutualInformation, false},
    {"rigid, correlation, thick slices", {1, 1, 2}, KpVolmerge::CorrelationRatio, false},
    {"rigid, mutual information, thick slices", {1, 1, 2}, KpVolmerge::NormMutualInformation, false},
    {"affine, correlation, isotropic", {1, 1, 1}, KpVolmerge::CorrelationRatio, true},
    {"affine, mutual information, isotropic", {1, 1, 1}, KpVolmerge::NormMutualInformation, true},
    {"affine, correlation, thick slices", {1, 1, 2}, KpVolmerge::CorrelationRatio, true},
    {"affine, mutual information, thick slices", {1, 1, 2}, KpVolmerge::NormMutualInformation, true},
};

WbMat4<double> truthFor(const Scenario& s) {
  const WbVec3d c(0.5 * (kSize - 1) * s.voxel[0], 0.5 * (kSize - 1) * s.voxel[1], 0.5 * (kSize - 1) * s.voxel[2]);
  if (!s.affine) return placementAbout(c, WbVec3d(3.0, -2.0, 5.0), WbVec3d(2.5, -1.5, 2.0));
  return placementAbout(c, WbVec3d(2.0, -3.0, 4.0), WbVec3d(-2.0, 1.5, 1.0), WbVec3d(1.04, 0.97, 1.02), 0.03);
}

TEST_F(Recovery, KnownPlacementIsFound) {
  for (const Scenario& s : kScenarios) {
    SCOPED_TRACE(s.name);
    const WbMat4<double> truth = truthFor(s);
    const WbMat4<double> found = registerModel(s, truth, WbMat4<double>(), 4);
    EXPECT_LT(largestDisplacement(box, s.voxel, found, truth), 0.3);
  }
}

TEST_F(Recovery, StartingAtTheTruthStaysThere) {
  for (const Scenario& s : {kScenarios[0], kScenarios[3]}) {
    SCOPED_TRACE(s.name);
    const WbMat4<double> truth = truthFor(s);
    const WbMat4<double> found = registerModel(s, truth, truth, 4);
    EXPECT_LT(largestDisplacement(box, s.voxel, found, truth), 0.05);
  }
}

TEST_F(Recovery, ThreadCountDoesNotChangeTheResult) {
  for (const Scenario& s : {kScenarios[0], kScenarios[1]}) {
    SCOPED_TRACE(s.name);
    const WbMat4<double> truth = truthFor(s);
    const WbMat4<double> one = registerModel(s, truth, WbMat4<double>(), 1);
    const WbMat4<double> eight = registerModel(s, truth, WbMat4<double>(), 8);
    EXPECT_LT(largestDisplacement(box, s.voxel, one, eight), 1e-3);
  }
}

}  // namespace
