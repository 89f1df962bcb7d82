#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "VolmergePrivate.h"
#include "phantom.h"
#include "volmerge/KpVolmerge.h"
#include "wblib/WbCPU.h"
#include "zv_thread_faults.h"
#include "zv_thread_watch.h"

namespace {

double same(double v) {
  return v;
}

WbBox3i whole(const WbVec3i& d) {
  return WbBox3i(0, d[0] - 1, 0, d[1] - 1, 0, d[2] - 1);
}

// A reference and a model of the phantom, the model under `truth`.
struct Pair {
  explicit Pair(const WbMat4<double>& truth, const WbVec3i& dims = WbVec3i(32, 32, 32))
      : dims(dims),
        reference(samplePhantom(dims, WbVec3d(1, 1, 1), WbMat4<double>(), same)),
        model(samplePhantom(dims, WbVec3d(1, 1, 1), truth, same)) {}
  bool load(KpVolmerge& vm) {
    return vm.setReference(dims, reference.box, whole(dims), reference.voxels.data(), WbPrimType::Int16,
                           KpVolmerge::Factor1) &&
           vm.setModel(dims, model.box, whole(dims), model.voxels.data(), WbPrimType::Int16, KpVolmerge::Factor1);
  }
  WbVec3i dims;
  PhantomVolume reference, model;
};

WbMat4<double> smallShift() {
  return placementAbout(WbVec3d(15.5, 15.5, 15.5), WbVec3d(0.0, 0.0, 4.0), WbVec3d(1.5, -1.0, 0.5));
}

const WbVec2f kSteps(4.0f, 0.05f);
const WbVec3i kCoarsest(2, 2, 2);

TEST(KpVolmerge, ThreadCountMetricAndProgressFunction) {
  KpVolmerge vm;
  EXPECT_EQ(vm.numThreads(), 1u);
  const unsigned cpus = static_cast<unsigned>(WbCPU.getMaxThreadCount());
  const unsigned cases[][2] = {{0, 1}, {3, 3}, {4 * cpus, 4 * cpus}, {4 * cpus + 1, cpus}};
  for (const auto& c : cases) {
    vm.setNumThreads(c[0]);
    EXPECT_EQ(vm.numThreads(), c[1]) << c[0];
  }
  // The processors counted are those this process may use (as under taskset).
  if (zvtest::cpusAllowed() >= 2) {
    zvtest::CpuLimit limit(1);
    ASSERT_EQ(limit.cpus(), 1);
    vm.setNumThreads(4);
    EXPECT_EQ(vm.numThreads(), 4u);
    vm.setNumThreads(5);
    EXPECT_EQ(vm.numThreads(), 1u);
  }
  EXPECT_FALSE(vm.setProgressCallback(nullptr));

  VolmergePrivate p;
  EXPECT_EQ(p.metricType(), RegistrationMetric::CorrelationRatio);
  p.setMetricType(KpVolmerge::NormMutualInformationAlt);
  EXPECT_EQ(p.metricType(), RegistrationMetric::NormMutualInformationAlt);
  p.setMetricType(static_cast<KpVolmerge::MetricType>(5));
  EXPECT_EQ(p.metricType(), RegistrationMetric::NormMutualInformationAlt);
  p.setMetricType(KpVolmerge::NormMutualInformation);
  EXPECT_EQ(p.metricType(), RegistrationMetric::NormMutualInformation);
}

TEST(KpVolmerge, OperationsWithoutBothVolumesSayWhatIsMissing) {
  Pair pair((WbMat4<double>()));
  KpVolmerge vm;
  ASSERT_TRUE(vm.setReference(pair.dims, pair.reference.box, whole(pair.dims), pair.reference.voxels.data(),
                              WbPrimType::Int16, KpVolmerge::Factor1));
  EXPECT_FALSE(vm.doRegistration(kSteps, kCoarsest, WbVec4i(1, 0, 0, 0), false));
  EXPECT_STREQ(KpVolmerge::lastError(), "No model specified before calling doRegistration.");
  EXPECT_FALSE(vm.preRegistration(kSteps, kCoarsest, 3));
  EXPECT_STREQ(KpVolmerge::lastError(), "No model specified before calling pre-registration.");
  WbBox3i box(7, 7, 7, 7, 7, 7);
  EXPECT_FALSE(vm.getEncompassingBox(box));
  EXPECT_STREQ(KpVolmerge::lastError(), "No model specified before calling getEncompassingBox.");
  EXPECT_EQ(box, WbBox3i(7, 7, 7, 7, 7, 7));
  EXPECT_FALSE(vm.resampling(pair.model.voxels.data()));
  EXPECT_STREQ(KpVolmerge::lastError(), "No model specified before calling resampling.");
  // Only the model: the same texts.
  KpVolmerge other;
  ASSERT_TRUE(other.setModel(pair.dims, pair.model.box, whole(pair.dims), pair.model.voxels.data(), WbPrimType::Int16,
                             KpVolmerge::Factor1));
  EXPECT_FALSE(other.doRegistration(kSteps, kCoarsest, WbVec4i(1, 0, 0, 0), false));
  EXPECT_STREQ(KpVolmerge::lastError(), "No model specified before calling doRegistration.");
  // A refused ROI leaves the volume missing.
  EXPECT_FALSE(vm.setModel(pair.dims, pair.model.box, WbBox3i(0, 32, 0, 31, 0, 31), pair.model.voxels.data(),
                           WbPrimType::Int16, KpVolmerge::Factor1));
  EXPECT_STREQ(KpVolmerge::lastError(), "[setModel] Roi must be part of the whole volume\n");
  EXPECT_EQ(vm.modelDims(), WbVec3i(0, 0, 0));
  // The same text again keeps the characters a caller holds; a new text
  // replaces them.
  const char* held = KpVolmerge::lastError();
  EXPECT_FALSE(vm.setModel(pair.dims, pair.model.box, WbBox3i(0, 32, 0, 31, 0, 31), pair.model.voxels.data(),
                           WbPrimType::Int16, KpVolmerge::Factor1));
  EXPECT_EQ(KpVolmerge::lastError(), held);
  EXPECT_STREQ(held, "[setModel] Roi must be part of the whole volume\n");
  EXPECT_FALSE(vm.doRegistration(kSteps, kCoarsest, WbVec4i(1, 0, 0, 0), false));
  EXPECT_STREQ(KpVolmerge::lastError(), "No model specified before calling doRegistration.");
}

TEST(KpVolmerge, StoredTransformAndUnusableRunSettings) {
  const WbMat4<float> m(smallShift());
  Pair pair((WbMat4<double>()));
  KpVolmerge vm;
  WbMat4<float> out(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1);
  ASSERT_TRUE(vm.getTransform(out));
  EXPECT_EQ(out, WbMat4<float>());
  ASSERT_TRUE(vm.setTransform(m));
  ASSERT_TRUE(pair.load(vm));
  ASSERT_TRUE(vm.getTransform(out));
  EXPECT_EQ(out, m);
  WbMat4<float> bad = m;
  bad[3][0] = std::nanf("");
  EXPECT_FALSE(vm.setTransform(bad));
  ASSERT_TRUE(vm.getTransform(out));
  EXPECT_EQ(out, m);

  struct Case {
    WbVec2f steps;
    WbVec3i coarsest;
    WbVec4i stages;
    const char* says;
  };
  const Case cases[] = {
      {WbVec2f(0.0f, 0.05f), kCoarsest, WbVec4i(1, 0, 0, 0), "optimizer steps"},
      {WbVec2f(4.0f, -1.0f), kCoarsest, WbVec4i(1, 0, 0, 0), "optimizer steps"},
      {WbVec2f(std::nanf(""), 0.05f), kCoarsest, WbVec4i(1, 0, 0, 0), "optimizer steps"},
      {WbVec2f(INFINITY, 0.05f), kCoarsest, WbVec4i(1, 0, 0, 0), "optimizer steps"},
      {kSteps, WbVec3i(2, 0, 2), WbVec4i(1, 0, 0, 0), "coarsest resampling"},
      {kSteps, kCoarsest, WbVec4i(0, 2, 0, 0), "no degree-of-freedom stage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    EXPECT_FALSE(vm.doRegistration(c.steps, c.coarsest, c.stages, false));
    EXPECT_NE(std::string(KpVolmerge::lastError()).find(c.says), std::string::npos) << KpVolmerge::lastError();
    ASSERT_TRUE(vm.getTransform(out));
    EXPECT_EQ(out, m);
  }
  EXPECT_FALSE(vm.preRegistration(WbVec2f(4.0f, 0.0f), kCoarsest, 3));
  EXPECT_NE(std::string(KpVolmerge::lastError()).find("preRegistration"), std::string::npos);
}

int g_calls = 0;
int g_stopAt = 0;
void stopAfterSome(float percent, float, bool& stop) {
  ++g_calls;
  EXPECT_GE(percent, 0.0f);
  EXPECT_LE(percent, 100.0f);
  if (g_calls >= g_stopAt) stop = true;
}
void neverStop(float, float, bool&) {
  ++g_calls;
}

TEST(KpVolmerge, InterruptionEndsThisRunAndEveryLaterOne) {
  const WbMat4<double> truth = smallShift();
  Pair pair(truth);
  // A full run, to know how many progress calls there are.
  int total = 0;
  WbMat4<float> full;
  {
    KpVolmerge vm;
    ASSERT_TRUE(pair.load(vm));
    g_calls = 0;
    ASSERT_TRUE(vm.setProgressCallback(neverStop));
    ASSERT_TRUE(vm.doRegistration(kSteps, kCoarsest, WbVec4i(1, 0, 0, 0), false));
    total = g_calls;
    ASSERT_GT(total, 5);
    ASSERT_TRUE(vm.getTransform(full));
  }
  for (int k : {1, 2, total / 2, total}) {
    SCOPED_TRACE(k);
    KpVolmerge vm;
    ASSERT_TRUE(pair.load(vm));
    g_calls = 0;
    g_stopAt = k;
    ASSERT_TRUE(vm.setProgressCallback(stopAfterSome));
    WbMat4<float> after;
    if (k == total) {
      // A stop asked at the last call, when every level has run, ends
      // nothing: the run succeeds with the full run's result.
      EXPECT_TRUE(vm.doRegistration(kSteps, kCoarsest, WbVec4i(1, 0, 0, 0), false)) << KpVolmerge::lastError();
      EXPECT_EQ(g_calls, k);
      ASSERT_TRUE(vm.getTransform(after));
      EXPECT_EQ(after, full);
    } else {
      EXPECT_FALSE(vm.doRegistration(kSteps, kCoarsest, WbVec4i(1, 0, 0, 0), false));
      EXPECT_EQ(g_calls, k);
      EXPECT_NE(std::string(KpVolmerge::lastError()).find("interrupted"), std::string::npos);
      ASSERT_TRUE(vm.getTransform(after));
    }
    // Never worse than where the run started.
    EXPECT_LE(largestDisplacement(pair.model.box, WbVec3d(1, 1, 1), WbMat4<double>(after), truth),
              largestDisplacement(pair.model.box, WbVec3d(1, 1, 1), WbMat4<double>(), truth) + 1e-3);
    // The stop request is kept: a later run ends at once, without asking.
    EXPECT_FALSE(vm.doRegistration(kSteps, kCoarsest, WbVec4i(1, 0, 0, 0), false));
    EXPECT_EQ(g_calls, k);
    WbMat4<float> again;
    ASSERT_TRUE(vm.getTransform(again));
    EXPECT_LT(largestDisplacement(pair.model.box, WbVec3d(1, 1, 1), WbMat4<double>(again), WbMat4<double>(after)),
              1e-4);
  }
}

TEST(KpVolmerge, ResamplingAfterARunLaysTheModelOverTheReference) {
  Pair pair(smallShift());
  KpVolmerge vm;
  ASSERT_TRUE(pair.load(vm));
  vm.alignCenters();
  ASSERT_TRUE(vm.doRegistration(kSteps, kCoarsest, WbVec4i(1, 0, 0, 0), false));
  WbBox3i box;
  ASSERT_TRUE(vm.getEncompassingBox(box));
  for (int a = 0; a < 3; ++a) {  // the reference box, and as much more as the placed model needs
    ASSERT_LE(box.min(a), 0);
    ASSERT_GE(box.max(a), 31);
    ASSERT_LE(box.max(a) - box.min(a), 40);
  }
  const int nx = box.max(0) - box.min(0) + 1, ny = box.max(1) - box.min(1) + 1, nz = box.max(2) - box.min(2) + 1;
  std::vector<std::int16_t> out(static_cast<std::size_t>(nx) * ny * nz, -1);
  ASSERT_TRUE(vm.resampling(out.data()));
  // Where both have content the resampled model matches the reference.
  double worst = 0.0;
  for (int z = 8; z < 24; ++z)
    for (int y = 8; y < 24; ++y)
      for (int x = 8; x < 24; ++x) {
        const std::size_t o =
            static_cast<std::size_t>(((z - box.min(2)) * ny + (y - box.min(1))) * nx + (x - box.min(0)));
        const std::size_t i = static_cast<std::size_t>((z * 32 + y) * 32 + x);
        worst = std::max(worst, std::fabs(double(out[o]) - pair.reference.voxels[i]));
      }
  EXPECT_LT(worst, 40.0);
}

// Each call that works on threads - the downsampling of the inputs, the
// registration (its pyramid and its metric), the resampling - starts no
// more than its count beside the calling thread, and leaves none behind.
TEST(KpVolmerge, EveryCallWorksOnAtMostItsThreadCount) {
  const Pair pair(smallShift());
  zvtest::ThreadWatch watch;
  std::vector<std::int16_t> out;
  for (unsigned threads : {1u, 2u, 3u}) {
    SCOPED_TRACE(threads);
    KpVolmerge vm;
    vm.setNumThreads(threads);
    const int before = watch.restart();
    ASSERT_TRUE(vm.setReference(pair.dims, pair.reference.box, whole(pair.dims),
                                const_cast<std::int16_t*>(pair.reference.voxels.data()), WbPrimType::Int16,
                                KpVolmerge::Factor2));
    ASSERT_TRUE(vm.setModel(pair.dims, pair.model.box, whole(pair.dims),
                            const_cast<std::int16_t*>(pair.model.voxels.data()), WbPrimType::Int16,
                            KpVolmerge::Factor2));
    ASSERT_TRUE(vm.doRegistration(kSteps, kCoarsest, WbVec4i(1, 0, 0, 0), false));
    WbBox3i box;
    ASSERT_TRUE(vm.getEncompassingBox(box));
    out.assign(static_cast<std::size_t>(box.max(0) - box.min(0) + 1) * (box.max(1) - box.min(1) + 1) *
                   (box.max(2) - box.min(2) + 1),
               0);
    ASSERT_TRUE(vm.resampling(out.data()));
    EXPECT_LE(watch.most(), before + static_cast<int>(threads) - 1);
    EXPECT_EQ(zvtest::threadsOfThisProcess(), before);
  }
}

// Memory running out while a call starts its threads (the allocation right
// after a thread has started fails) leaves the call fewer threads: the
// inputs' downsampling and the registration give what they give without
// the fault.
TEST(KpVolmerge, AnAllocationFailingWhileThreadsStartLeavesFewerThreads) {
  const Pair pair(smallShift());
  // The transform found with the fault after `started` thread starts in
  // each call (0: no fault).
  auto registered = [&](int started) {
    KpVolmerge vm;
    vm.setNumThreads(4);
    auto faulted = [&](auto call) {
      if (started == 0) return call();
      zvtest::AllocationFailureAfterStarts fault(started);
      const bool ok = call();
      EXPECT_TRUE(fault.thrown());
      return ok;
    };
    EXPECT_TRUE(faulted([&] {
      return vm.setReference(pair.dims, pair.reference.box, whole(pair.dims),
                             const_cast<std::int16_t*>(pair.reference.voxels.data()), WbPrimType::Int16,
                             KpVolmerge::Factor2);
    })) << KpVolmerge::lastError();
    EXPECT_TRUE(vm.setModel(pair.dims, pair.model.box, whole(pair.dims),
                            const_cast<std::int16_t*>(pair.model.voxels.data()), WbPrimType::Int16,
                            KpVolmerge::Factor2));
    EXPECT_TRUE(faulted([&] { return vm.doRegistration(kSteps, kCoarsest, WbVec4i(1, 0, 0, 0), false); }))
        << KpVolmerge::lastError();
    WbMat4<float> found;
    EXPECT_TRUE(vm.getTransform(found));
    return found;
  };
  const WbMat4<float> clean = registered(0);
  for (int started : {1, 2}) {
    SCOPED_TRACE(started);
    const WbMat4<float> found = registered(started);
    EXPECT_EQ(std::memcmp(&found, &clean, sizeof found), 0);
  }
}

TEST(KpVolmerge, EncompassingBoxBeyondTheIntRangeIsRefused) {
  Pair pair((WbMat4<double>()));
  KpVolmerge vm;
  WbMat4<float> far;
  far[3][0] = 3e9f;
  ASSERT_TRUE(vm.setTransform(far));
  ASSERT_TRUE(pair.load(vm));
  WbBox3i box(7, 7, 7, 7, 7, 7);
  EXPECT_FALSE(vm.getEncompassingBox(box));
  EXPECT_NE(std::string(KpVolmerge::lastError()).find("getEncompassingBox(): the box holding both volumes"),
            std::string::npos)
      << KpVolmerge::lastError();
  EXPECT_EQ(box, WbBox3i(7, 7, 7, 7, 7, 7));
  std::vector<std::int16_t> out(16, 5);
  EXPECT_FALSE(vm.resampling(out.data()));
  EXPECT_NE(std::string(KpVolmerge::lastError()).find("resampling(): the box holding both volumes"), std::string::npos)
      << KpVolmerge::lastError();
  EXPECT_EQ(out, std::vector<std::int16_t>(16, 5));
}

TEST(RunSettings, EachKindOfRunHasItsDimensionAndFixedParameters) {
  struct Case {
    RunKind kind;
    int volumeDimension;
    int dimension;
    std::vector<int> fixed;
  };
  const Case cases[] = {
      {RunKind::Registration, 3, 3, {}},
      {RunKind::Registration, 0, 3, {}},
      {RunKind::Registration, -1, -1, {}},
      {RunKind::PreRegistration, 3, 3, {3, 4, 8, 10, 11}},
      {RunKind::InPlanePreRegistration, 3, 2, {2, 3, 4, 8, 10, 11}},
      {RunKind::InPlanePreRegistration, 0, 2, {2, 3, 4, 8, 10, 11}},
      {RunKind::InPlanePreRegistration, -1, -1, {3, 4, 8, 10, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(c.kind) << ", volumes " << c.volumeDimension);
    const RunSettings s = makeRunSettings(RegistrationMetric::NormMutualInformationAlt, c.kind, c.volumeDimension);
    EXPECT_EQ(s.metric, RegistrationMetric::NormMutualInformationAlt);
    EXPECT_EQ(s.dimension, c.dimension);
    for (int j = 0; j < 15; ++j)
      EXPECT_EQ(s.isFixed(j), std::find(c.fixed.begin(), c.fixed.end(), j) != c.fixed.end()) << j;
  }
}

TEST(KpVolmerge, PreRegistrationKeepsOnlyTheTurnAboutZ) {
  // Whatever axis is thinnest, both modes find the turn about z and keep
  // only it; mode 3 drops the z shift, the 3-D mode keeps it.
  const WbVec3i shapes[] = {WbVec3i(40, 40, 40), WbVec3i(12, 40, 40), WbVec3i(40, 12, 40), WbVec3i(40, 40, 12)};
  for (const WbVec3i& dims : shapes) {
    const WbVec3d centre((dims[0] - 1) / 2.0, (dims[1] - 1) / 2.0, (dims[2] - 1) / 2.0);
    const WbMat4<double> truth = placementAbout(centre, WbVec3d(0.0, 0.0, 5.0), WbVec3d(1.0, -1.5, 0.7));
    Pair pair(truth, dims);
    for (int mode : {3, 1}) {
      SCOPED_TRACE(::testing::Message() << dims[0] << " x " << dims[1] << " x " << dims[2] << ", mode " << mode);
      KpVolmerge vm;
      ASSERT_TRUE(pair.load(vm));
      ASSERT_TRUE(vm.preRegistration(WbVec2f(4.0f, 0.05f), WbVec3i(2, 2, 1), mode)) << KpVolmerge::lastError();
      WbMat4<float> m;
      ASSERT_TRUE(vm.getTransform(m));
      EXPECT_NEAR(m[0][2], 0.0f, 1e-5);
      EXPECT_NEAR(m[1][2], 0.0f, 1e-5);
      EXPECT_NEAR(m[2][0], 0.0f, 1e-5);
      EXPECT_NEAR(m[2][1], 0.0f, 1e-5);
      EXPECT_NEAR(m[2][2], 1.0f, 1e-5);
      EXPECT_NEAR(std::atan2(m[0][1], m[0][0]) * 180.0 / 3.141592653589793, 5.0, 0.5);
      // With no turn off z, the z shift is the same for every point.
      if (mode == 3) {
        EXPECT_NEAR(m[3][2], 0.0f, 1e-4);
      } else {
        EXPECT_NEAR(m[3][2], 0.7f, 0.2f);
      }
    }
  }
}

TEST(AffineRegistration, RotationKeptAboutOneAxis) {
  const float k = 3.14159265f / 180.0f;
  struct Case {
    WbVec3f axis;
    int keep;
    float expectDegrees;  // about `keep`
  };
  const Case cases[] = {{WbVec3f(0, 0, 1), 2, 7.0f},
                        {WbVec3f(1, 0, 0), 0, 7.0f},
                        {WbVec3f(0, 1, 0), 1, 7.0f},
                        {WbVec3f(1, 0, 0), 2, 0.0f}};
  for (const Case& c : cases) {
    const WbRot<float> kept = rotationAboutAxis(WbRot<float>(c.axis, 7.0f * k), c.keep);
    WbVec3f axis;
    float angle = 0.0f;
    kept.getValue(axis, angle);
    if (c.expectDegrees == 0.0f) {
      EXPECT_NEAR(angle, 0.0f, 1e-5);
    } else {
      EXPECT_NEAR(std::fabs(angle) / k, c.expectDegrees, 1e-3);
      EXPECT_NEAR(std::fabs(axis[c.keep]), 1.0f, 1e-5);
    }
  }
}

}  // namespace
