// The metric kernels against the scalar oracle for all 36 voxel-type pairs
// and both metrics, over grids whose faces fall exactly on voxels; thread
// counts and repeatability; the row clip and the trilinear sample alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "MetricKernels.h"
#include "MutualInformationKernel.h"
#include "RowWalk.h"
#include "volumes.h"
#include "wbalignkit/WbRegCorrelationRatio.h"
#include "wbalignkit/WbRegNormMutualInformation.h"

namespace {

// Rows are what reference x, y and z add to the model index, then the
// translation. Every value is a short binary fraction, so positions reached
// by adding steps equal those of a matrix product.
// G1: model x grows by 0.5 per voxel and enters its range exactly at x = 2;
// model z grows by 0.25 and leaves exactly on its upper face on some rows;
// model y is constant along a row and misses the model on row y = 0.
const WbMat4<double> G1(0.5, 0, 0.25, 0, 0, -1, 0, 0, 0, 0, 0.5, 0, -1.5, 4.0, 0.25, 1);
// G2: model x shrinks, entering exactly on its upper face at x = 1 and
// leaving on its lower face; model z is constant and misses on slice 3.
const WbMat4<double> G2(-0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0.25, 1.0, 0, 4.0, 0, -0.25, 1);

std::vector<WbPrimType> servedTypes() {
  std::vector<WbPrimType> types;
  for (int code = 0; code < 16; ++code)
    if (isKernelVoxelType(WbPrimType(code))) types.push_back(WbPrimType(code));
  return types;
}

// The smallest and largest value used for a type's extreme fill: the type's
// own limits, but for double the largest magnitude whose square is finite.
void extremes(WbPrimType type, double& lo, double& hi) {
  wbVisitVoxelType(type, [&](auto entry) {
    using T = typename decltype(entry)::type;
    lo = double(std::numeric_limits<T>::lowest());
    hi = double(std::numeric_limits<T>::max());
  });
  if (type == WbPrimType::Double) lo = -1e150, hi = 1e150;
}

enum class Fill { Exact, Extreme };

void fill(Volume& v, Fill kind, int seed) {
  double lo, hi;
  extremes(v.type(), lo, hi);
  if (kind == Fill::Exact)
    v.fill([&](std::int64_t i) { return double((i * 37 + seed) % 101); });
  else
    v.fill([&](std::int64_t i) {
      const int k = int((i * 7 + seed) % 5);
      return k == 0 ? lo : k == 1 ? hi : k == 2 ? 0.0 : k == 3 ? lo / 2 : hi / 3;
    });
}

void valueRange(const Volume& v, double& lo, double& hi) {
  lo = hi = v.at(0);
  for (std::int64_t i = 1; i < v.count(); ++i) lo = std::min(lo, v.at(i)), hi = std::max(hi, v.at(i));
}

bool near(double a, double b, double rel = 1e-12) {
  return std::fabs(a - b) <= rel * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

void expectSameCorrelation(WbRegCorrelationRatio& kernel, WbRegCorrelationRatio& oracle, double rel = 1e-12) {
  EXPECT_EQ(kernel.getSamples(), oracle.getSamples());
  EXPECT_EQ(kernel.getSamplesTotal(), oracle.getSamplesTotal());
  const double rk = kernel.getResult(), ro = oracle.getResult();
  EXPECT_TRUE(near(rk, ro, rel)) << rk << " vs " << ro;
  double ka, kb, oa, ob;  // the means moved by getResult: sumA / n and sumB / n
  kernel.getLastMeanValues(ka, kb);
  oracle.getLastMeanValues(oa, ob);
  EXPECT_TRUE(near(ka, oa, rel)) << ka << " vs " << oa;
  EXPECT_TRUE(near(kb, ob, rel)) << kb << " vs " << ob;
}

void expectSameHistogram(WbRegMutualInformation& kernel, WbRegMutualInformation& oracle, double rel = 1e-12) {
  EXPECT_EQ(kernel.getSamples(), oracle.getSamples());
  EXPECT_EQ(kernel.getSamplesTotal(), oracle.getSamplesTotal());
  const WbDVector<double>& hk = *kernel.getHistogram();
  const WbDVector<double>& ho = *oracle.getHistogram();
  ASSERT_EQ(hk.size(), ho.size());
  int bad = 0;
  for (int c = 0; c < hk.size(); ++c)
    if (!near(hk[c], ho[c], rel) && ++bad < 5) ADD_FAILURE() << "cell " << c << ": " << hk[c] << " vs " << ho[c];
}

struct Case {
  WbPrimType ref, model;
  Fill fill;
  const WbMat4<double>* grid;
  int threads;
};

std::string describe(const Case& c) {
  return "ref type " + std::to_string(c.ref.code()) + ", model type " + std::to_string(c.model.code()) +
         (c.fill == Fill::Exact ? ", exact values" : ", extreme values") + (c.grid == &G1 ? ", G1" : ", G2") +
         ", threads " + std::to_string(c.threads);
}

void checkCase(const Case& c) {
  SCOPED_TRACE(describe(c));
  Volume ref(c.ref, WbVec3i(8, 5, 4), unitBox(WbVec3i(8, 5, 4)));
  Volume model(c.model, WbVec3i(4, 4, 3), unitBox(WbVec3i(4, 4, 3)));
  fill(ref, c.fill, 3);
  fill(model, c.fill, 11);
  const KernelGrid g = makeGrid(ref, model, *c.grid);
  double rlo, rhi, mlo, mhi;
  valueRange(ref, rlo, rhi);
  valueRange(model, mlo, mhi);
  KernelWorkspace ws;

  // Correlation; the exact fill narrows the model's range so that some
  // pairs are refused.
  const double cutLo = c.fill == Fill::Exact ? 10 : mlo, cutHi = c.fill == Fill::Exact ? 90 : mhi;
  WbRegCorrelationRatio kc(rlo, rhi, cutLo, cutHi, 0.8f, 1.0), oc(rlo, rhi, cutLo, cutHi, 0.8f, 1.0);
  kc.reset();
  oc.reset();
  ASSERT_TRUE(
      runMetricKernel(RegistrationMetric::CorrelationRatio, ref.pointer(), model.pointer(), g, &kc, ws, c.threads));
  oracleWalk(ref, model, g, oc);
  EXPECT_GT(oc.getSamples(), 0);
  EXPECT_LT(oc.getSamples(), oc.getSamplesTotal());
  expectSameCorrelation(kc, oc);

  WbRegNormMutualInformation km(c.ref, c.model, rlo, rhi, mlo, mhi, 256, 256, 0.8f, 1.0);
  WbRegNormMutualInformation om(c.ref, c.model, rlo, rhi, mlo, mhi, 256, 256, 0.8f, 1.0);
  km.reset();
  om.reset();
  ASSERT_TRUE(runMetricKernel(RegistrationMetric::NormMutualInformation, ref.pointer(), model.pointer(), g, &km, ws,
                              c.threads));
  oracleWalk(ref, model, g, om);
  expectSameHistogram(km, om);
}

TEST(MetricKernels, AgreeWithTheScalarOracleForEveryTypePairAndBothMetrics) {
  const std::vector<WbPrimType> types = servedTypes();
  ASSERT_EQ(types.size(), 6u);
  for (WbPrimType r : types)
    for (WbPrimType m : types)
      for (Fill f : {Fill::Exact, Fill::Extreme}) checkCase({r, m, f, &G1, 1});
}

TEST(MetricKernels, AgreeWithTheOracleOnAShrinkingAxisAndMissedSlicesAtAnyThreadCount) {
  for (int threads : {1, 2, 3, 8, 16})
    for (Fill f : {Fill::Exact, Fill::Extreme}) {
      checkCase({WbPrimType::Int16, WbPrimType::Uint8, f, &G2, threads});
      checkCase({WbPrimType::Float, WbPrimType::Int32, f, &G1, threads});
    }
}

TEST(MetricKernels, UnservedTypesRunNothing) {
  Volume a(WbPrimType::Int16, WbVec3i(4, 4, 4), unitBox(WbVec3i(4, 4, 4)));
  const KernelGrid g = makeGrid(a, a, WbMat4<double>());
  KernelWorkspace ws;
  WbRegCorrelationRatio metric(0, 1, 0, 1, 0.8f, 1.0);
  metric.reset();
  for (int code : {8, 9, 5, -1, 42}) {
    WbTypedPointer other(a.data(), WbPrimType(code));
    EXPECT_FALSE(runMetricKernel(RegistrationMetric::CorrelationRatio, other, a.pointer(), g, &metric, ws, 2)) << code;
    EXPECT_FALSE(runMetricKernel(RegistrationMetric::CorrelationRatio, a.pointer(), other, g, &metric, ws, 2)) << code;
    EXPECT_FALSE(isKernelVoxelType(WbPrimType(code)));
  }
  EXPECT_EQ(metric.getSamplesTotal(), 0);
}

// A larger volume under a rotation that is not a short fraction, so that
// the threads' partial sums really differ in their last bits.
class ThreadCounts : public ::testing::Test {
protected:
  ThreadCounts()
      : ref(WbPrimType::Int16, WbVec3i(23, 19, 13), unitBox(WbVec3i(23, 19, 13))),
        model(WbPrimType::Int16, WbVec3i(21, 20, 12), unitBox(WbVec3i(21, 20, 12))) {
    ref.fill([](std::int64_t i) { return double((i * 7919) % 4001) - 2000; });
    model.fill([](std::int64_t i) { return double((i * 104729) % 3001) - 1000; });
    WbMat4<double> rot;
    rot.setRotate(WbRot<double>(WbVec3d(0.3, -0.5, 1.0), 0.37));
    WbMat4<double> shift;
    shift.setTranslate(WbVec3d(1.3, -0.7, 0.4));
    grid = makeGrid(ref, model, rot * shift);
  }
  Volume ref, model;
  KernelGrid grid;
};

TEST_F(ThreadCounts, GiveTheSameCountsAndSumsWithinRounding) {
  KernelWorkspace ws;
  WbRegCorrelationRatio c1(-2000, 2000, -1000, 2000, 0.8f, 1.0);
  WbRegNormMutualInformation m1(WbPrimType::Int16, WbPrimType::Int16, -2000, 2000, -1000, 2000, 256, 256, 0.8f, 1.0);
  c1.reset();
  m1.reset();
  runMetricKernel(RegistrationMetric::CorrelationRatio, ref.pointer(), model.pointer(), grid, &c1, ws, 1);
  runMetricKernel(RegistrationMetric::NormMutualInformation, ref.pointer(), model.pointer(), grid, &m1, ws, 1);
  EXPECT_EQ(c1.getSamplesTotal(), 23 * 19 * 13);
  EXPECT_GT(c1.getSamples(), 1000);
  for (int threads : {2, 3, 8, 13, 40}) {
    SCOPED_TRACE(threads);
    WbRegCorrelationRatio c(-2000, 2000, -1000, 2000, 0.8f, 1.0);
    WbRegNormMutualInformation m(WbPrimType::Int16, WbPrimType::Int16, -2000, 2000, -1000, 2000, 256, 256, 0.8f, 1.0);
    c.reset();
    m.reset();
    runMetricKernel(RegistrationMetric::CorrelationRatio, ref.pointer(), model.pointer(), grid, &c, ws, threads);
    runMetricKernel(RegistrationMetric::NormMutualInformation, ref.pointer(), model.pointer(), grid, &m, ws, threads);
    WbRegCorrelationRatio c1copy(c1);
    expectSameCorrelation(c, c1copy);
    expectSameHistogram(m, m1);
  }
}

TEST_F(ThreadCounts, RepeatBitForBitForAGivenCount) {
  KernelWorkspace ws;
  for (int threads : {3, 8}) {
    std::vector<double> first;
    double firstResult = 0;
    for (int run = 0; run < 3; ++run) {
      WbRegNormMutualInformation m(WbPrimType::Int16, WbPrimType::Int16, -2000, 2000, -1000, 2000, 256, 256, 0.8f, 1.0);
      WbRegCorrelationRatio c(-2000, 2000, -1000, 2000, 0.8f, 1.0);
      m.reset();
      c.reset();
      runMetricKernel(RegistrationMetric::NormMutualInformation, ref.pointer(), model.pointer(), grid, &m, ws, threads);
      runMetricKernel(RegistrationMetric::CorrelationRatio, ref.pointer(), model.pointer(), grid, &c, ws, threads);
      const WbDVector<double>& h = *m.getHistogram();
      std::vector<double> cells(h.begin(), h.end());
      const double result = c.getResult();
      if (run == 0) {
        first = cells;
        firstResult = result;
      } else {
        EXPECT_EQ(std::memcmp(first.data(), cells.data(), cells.size() * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(&firstResult, &result, sizeof(double)), 0);
      }
    }
  }
}

// The row clip on hand-made grids over a 4 x 4 x 4 model (index ranges
// [-0.5, 3.5]) and a reference row of 8 voxels.
KernelGrid rowGrid(const WbMat4<double>& m, int fx, int fy, int fz) {
  KernelGrid g;
  g.refDims = WbVec3i(8, 1, 1);
  g.refBox = WbBoundingBox(WbBox3f(0, 7, 0, 0, 0, 0));
  g.refVoxelSize = WbVec3f(1, 1, 1);
  g.grid = m;
  WbVec3d d;
  m.multDirMatrix(WbVec3d(1, 0, 0), d);
  for (int k = 0; k < 3; ++k) g.step[k] = d[k], g.lo[k] = -0.5, g.hi[k] = 3.5;
  g.flags[0] = fx, g.flags[1] = fy, g.flags[2] = fz;
  g.modelDims = WbVec3i(4, 4, 4);
  return g;
}

TEST(RowWalk, ClipsToTheModelWithTheEnteringFaceOutAndTheLeavingFaceIn) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct {
    const char* what;
    WbMat4<double> m;
    int fx, fy, fz;
    std::int64_t first, last;
  } cases[] = {
      // x index = x - 1.5: enters at x = 1 exactly (left out), leaves at x = 5 exactly (sampled).
      {"faces on voxels", WbMat4<double>(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1.5, 1, 1, 1), 1, 2, 2, 2, 5},
      {"start on the entering face", WbMat4<double>(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -0.5, 1, 1, 1), 1, 2, 2, 0, 4},
      // x index = 5 - x: enters the upper face at x = 1.5, leaves the lower face at x = 5.5.
      {"shrinking", WbMat4<double>(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 1, 1, 1), -1, 2, 2, 2, 5},
      {"shrinking, faces on voxels", WbMat4<double>(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4.5, 1, 1, 1), -1, 2, 2, 2, 5},
      {"constant axis on its upper face", WbMat4<double>(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 3.5, 1, 1), 1, 2, 2, 0,
       3},
      {"constant axis just outside", WbMat4<double>(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 3.5000001, 1, 1), 1, 2, 2, 0,
       -1},
      {"row beyond the model", WbMat4<double>(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 1, 1, 1), 1, 2, 2, 0, -1},
      {"row ending before the model", WbMat4<double>(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -8, 1, 1, 1), 1, 2, 2, 0, -1},
      {"untested axis out of range", WbMat4<double>(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 99, 1, 1), 1, 0, 2, 0, 3},
      // A bound far beyond the row must neither wrap nor cut the row.
      {"tiny step", WbMat4<double>(1e-300, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 1, 1), 1, 2, 2, 0, 7},
      {"tiny step outside", WbMat4<double>(1e-300, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 1, 1, 1), 1, 2, 2, 0, -1},
      {"start not a number", WbMat4<double>(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, nan, 1, 1, 1), 1, 2, 2, 0, -1},
      {"infinite start",
       WbMat4<double>(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1e308, 1, 1) *
           WbMat4<double>(1, 0, 0, 0, 0, 10, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1),
       1, 0, 2, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RowSpan span = clipRow(rowGrid(c.m, c.fx, c.fy, c.fz), 0, 0);
    EXPECT_EQ(span.first, c.first);
    EXPECT_EQ(span.last, c.last);
  }
}

TEST(RowWalk, ReachesTheFirstVoxelByAddingTheStep) {
  // Steps of 0.1 are not exact: the first sampled voxel's position is the
  // start plus the step added once per voxel before it, as the sampling loop
  // goes on.
  const KernelGrid g = rowGrid(WbMat4<double>(0.1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -0.73, 1, 1, 1), 1, 2, 2);
  const RowSpan span = clipRow(g, 0, 0);
  ASSERT_EQ(span.first, 3);
  double x = -0.73;
  for (int i = 0; i < 3; ++i) x += 0.1;
  EXPECT_EQ(span.position[0], x);
}

TEST(RowWalk, OneVoxelModelAxesAreSampledAtIndexZero) {
  // A 3 x 1 x 1 model; y flat (range [0, 0], untested), z a one-voxel axis
  // with extent (range [-0.5, 0.5], constant).
  KernelGrid g = rowGrid(WbMat4<double>(0.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1), 1, 0, 2);
  g.lo[0] = -0.5, g.hi[0] = 2.5;
  g.lo[1] = g.hi[1] = 0;
  g.lo[2] = -0.5, g.hi[2] = 0.5;
  g.modelDims = WbVec3i(3, 1, 1);
  const RowSpan span = clipRow(g, 0, 0);
  EXPECT_EQ(span.first, 0);
  EXPECT_EQ(span.last, 5);
  const float voxels[3] = {10, 20, 40};
  const ModelSampler<float> sample(voxels, g.modelDims);
  EXPECT_EQ(sample(2.5, 0, 0), 40.0);
}

TEST(ModelSampler, ClampsAtTheBordersAndInterpolatesInside) {
  // 4 voxels along x (values 0, 10, 20, 70), 2 along y and z (offsets 100, 1000).
  std::vector<std::int16_t> v(16);
  for (int z = 0; z < 2; ++z)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) v[(z * 2 + y) * 4 + x] = std::int16_t((x == 3 ? 70 : 10 * x) + 100 * y + 1000 * z);
  const ModelSampler<std::int16_t> sample(v.data(), WbVec3i(4, 2, 2));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct {
    double x, y, z, value;
  } cases[] = {
      {-0.3, 0, 0, 0},   {0.5, 0, 0, 5},        {2.7, 0, 0, 20 + 0.7 * 50},    {3.0, 0, 0, 70},
      {3.4, 0, 0, 70},   {3.4, 1.4, 1.4, 1170}, {1, 0.25, 0.5, 10 + 25 + 500}, {nan, 0, 0, 0},
      {1e300, 0, 0, 70}, {-1e300, -5, -5, 0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(sample(c.x, c.y, c.z), c.value) << c.x << ", " << c.y << ", " << c.z;
  }
}

TEST(BinWeights, TestTheCoordinateBeforeItBecomesAnIndex) {
  struct {
    double u;
    std::int64_t index;
    double w0, w1;
  } cases[] = {
      {0.0, 0, 1, 0},
      {2.25, 2, 0.75, 0.25},
      {254.5, 254, 0.5, 0.5},
      {255.0, 255, 1, 0},
      {255.5, 255, 0.5, 0.5},
      {256.0, 255, 0, 1},
      {1e300, 255, 0, 1},
      {-0.1, 0, 1, 0},
      {std::numeric_limits<double>::quiet_NaN(), 0, 1, 0},
      {std::numeric_limits<double>::infinity(), 255, 0, 1},
  };
  for (const auto& c : cases) {
    const BinWeights b = binWeights(c.u, 257);
    EXPECT_EQ(b.index, c.index) << c.u;
    EXPECT_EQ(b.w0, c.w0) << c.u;
    EXPECT_EQ(b.w1, c.w1) << c.u;
  }
}

}  // namespace
