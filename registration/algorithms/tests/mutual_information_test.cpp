// Mutual-information metrics: bin layout, partial-volume weights, entropies
// against independently counted ones, degenerate histograms.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>

#include "wbalignkit/WbRegNormMutualInformation.h"
#include "wbalignkit/WbRegSimpleMutualInformation.h"

namespace {

struct Layout {
  double min, scale;
  int bins;
};

Layout layoutOf(WbPrimType type, double min, double max, int requested) {
  WbRegNormMutualInformation m(type, WbPrimType::Uint8, min, max, 0, 1, requested, 1, 0.8f, 1.0);
  Layout l;
  double mMin, mScale;
  int mBins, size;
  m.getParams(l.min, l.scale, mMin, mScale, l.bins, mBins, size);
  EXPECT_EQ(size, l.bins * mBins);
  return l;
}

// Entropy in nats of a table of counts over n pairs.
template <class Map>
double entropy(const Map& counts, double n) {
  double h = 0;
  for (const auto& [key, c] : counts) h -= c / n * std::log(c / n);
  return h;
}

double entry(WbRegMutualInformation& m, int i, int j) {
  int rb, mb;
  m.getNumBins(rb, mb);
  return (*m.getHistogram())[i * mb + j];
}

}  // namespace

TEST(MutualInformation, BinLayout) {
  struct Case {
    const char* what;
    WbPrimType type;
    double min, max;
    int requested;
    Layout want;
  };
  const Case cases[] = {
      {"8-bit full range", WbPrimType::Uint8, 0, 255, 256, {0, 1, 257}},
      {"16-bit 0..4095: width 16", WbPrimType::Int16, 0, 4095, 256, {0, 255.0 / 4095, 257}},
      {"narrow integer range", WbPrimType::Uint8, 10, 20, 256, {10, 1, 12}},
      {"integer bounds rounded", WbPrimType::Int16, 0.4, 9.6, 256, {0, 1, 12}},
      {"float keeps bounds", WbPrimType::Float, 0, 1, 256, {0, 255, 257}},
      {"equal bounds", WbPrimType::Uint16, 7, 7, 256, {7, 0, 2}},
      {"bin count below 1 raised", WbPrimType::Float, 0, 1, -5, {0, 0, 2}},
      {"32-bit unsigned range in 64 bits", WbPrimType::Uint32, 0, 4294967295.0, 256, {0, 255 / 4294967295.0, 257}},
      {"32-bit signed range in 64 bits",
       WbPrimType::Int32,
       -2147483648.0,
       2147483647.0,
       256,
       {-2147483648.0, 255 / 4294967295.0, 257}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Layout l = layoutOf(c.type, c.min, c.max, c.requested);
    EXPECT_EQ(l.bins, c.want.bins);
    EXPECT_DOUBLE_EQ(l.min, c.want.min);
    EXPECT_DOUBLE_EQ(l.scale, c.want.scale);
  }
  EXPECT_THROW(layoutOf(WbPrimType::Float, 0, INFINITY, 256), std::invalid_argument);
  EXPECT_THROW(layoutOf(WbPrimType::Int16, NAN, 1, 256), std::invalid_argument);
  EXPECT_THROW(WbRegNormMutualInformation(WbPrimType::Float, WbPrimType::Float, 0, 1, 0, 1, 100000, 100000, 0.8f, 1),
               std::invalid_argument);
}

TEST(MutualInformation, PartialVolumeWeightsAndEdges) {
  // Integer layout 0..10: scale 1, 12 bins per axis.
  WbRegSimpleMutualInformation m(WbPrimType::Int16, WbPrimType::Int16, 0, 10, 0, 10, 256, 256, 0.8f, 1.0);
  m.reset();
  m.increment(2.25, 3.5);
  EXPECT_DOUBLE_EQ(entry(m, 2, 3), 0.375);
  EXPECT_DOUBLE_EQ(entry(m, 3, 3), 0.125);
  EXPECT_DOUBLE_EQ(entry(m, 2, 4), 0.375);
  EXPECT_DOUBLE_EQ(entry(m, 3, 4), 0.125);

  struct Case {
    double value;
    int bin;
  };
  // Below the range -> bin 0; the upper bound exactly -> bin 10 with weight
  // 1; a whole bin beyond it (however far, or infinite) -> the last bin 11;
  // not a number -> bin 0.
  const Case cases[] = {{-3, 0}, {-0.5, 0}, {10, 10}, {11, 11}, {1e300, 11}, {INFINITY, 11}, {NAN, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    m.reset();
    m.increment(c.value, 0);
    EXPECT_DOUBLE_EQ(entry(m, c.bin, 0), 1.0);
    EXPECT_EQ(m.getSamples(), 1);
  }
  m.reset();
  m.increment(10.5, 0);
  EXPECT_DOUBLE_EQ(entry(m, 10, 0), 0.5);
  EXPECT_DOUBLE_EQ(entry(m, 11, 0), 0.5);
  // Equal bounds: every value on bin 0.
  WbRegSimpleMutualInformation flat(WbPrimType::Float, WbPrimType::Float, 5, 5, 0, 1, 256, 256, 0.8f, 1.0);
  flat.reset();
  flat.increment(1e6, 0);
  EXPECT_DOUBLE_EQ(entry(flat, 0, 0), 1.0);
}

TEST(MutualInformation, EntropiesOfSmallHistograms) {
  WbRegNormMutualInformation norm(WbPrimType::Uint8, WbPrimType::Uint8, 0, 1, 0, 1, 256, 256, 0.8f, 1.0);
  WbRegSimpleMutualInformation simple(WbPrimType::Uint8, WbPrimType::Uint8, 0, 1, 0, 1, 256, 256, 0.8f, 1.0);
  for (WbRegMutualInformation* m :
       {static_cast<WbRegMutualInformation*>(&norm), static_cast<WbRegMutualInformation*>(&simple)}) {
    m->reset();
    EXPECT_EQ(m->getResult(), -1000.0);
    m->increment(0, 0);
    m->increment(1, 1);
    EXPECT_EQ(m->getResultFor2DModel(0), -1000.0);
  }
  EXPECT_NEAR(norm.getResult(), 2.0, 1e-15);
  EXPECT_NEAR(simple.getResult(), std::log(2.0), 1e-15);

  // All the weight in one entry: normalised MI takes its least value, 1
  // (times the overlap factor: 3 of 4 offered, c = 0.75 < 0.8).
  norm.reset();
  for (int i = 0; i < 3; ++i) norm.increment(1, 0);
  norm.incrementSamplesTotal();
  EXPECT_NEAR(norm.getResult(), 0.75 / 0.8, 1e-7);
  EXPECT_NEAR(norm.getResult(), 0.75 / 0.8, 1e-7);
}

TEST(MutualInformation, IntegerDataAgainstCountedEntropies) {
  // With an 8-bit layout every value sits on a bin, so the histogram holds
  // plain counts.
  std::mt19937 rng(23);
  std::uniform_int_distribution<int> u(0, 255), noise(-20, 20);
  WbRegNormMutualInformation norm(WbPrimType::Uint8, WbPrimType::Uint8, 0, 255, 0, 255, 256, 256, 0.0f, 0.0);
  WbRegSimpleMutualInformation simple(WbPrimType::Uint8, WbPrimType::Uint8, 0, 255, 0, 255, 256, 256, 0.0f, 0.0);
  norm.reset();
  simple.reset();
  std::map<int, double> ra, mb;
  std::map<std::pair<int, int>, double> joint;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    int a = u(rng) / 8 * 8;
    int b = std::clamp(255 - a + noise(rng), 0, 255);
    norm.increment(a, b);
    simple.increment(a, b);
    ra[a] += 1, mb[b] += 1, joint[{a, b}] += 1;
  }
  const double hr = entropy(ra, n), hm = entropy(mb, n), hj = entropy(joint, n);
  double er, em;
  norm.getMarginalEntropies(er, em);
  EXPECT_NEAR(er, hr, 1e-12);
  EXPECT_NEAR(em, hm, 1e-12);
  EXPECT_NEAR(norm.getResult(), (hr + hm) / hj, 1e-12);
  EXPECT_NEAR(simple.getResult(), hr + hm - hj, 1e-12);
}

TEST(MutualInformation, AccumulationProtocolAndState) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-10, 300);
  WbRegNormMutualInformation direct(WbPrimType::Float, WbPrimType::Int16, 0, 255, 0, 4095, 64, 64, 0.5f, 0.9);
  WbRegNormMutualInformation merged(WbPrimType::Float, WbPrimType::Int16, 0, 255, 0, 4095, 64, 64, 0.5f, 0.9);
  direct.reset();
  merged.reset();
  double rMin, rScale, mMin, mScale;
  int rBins, mBins, size;
  merged.getParams(rMin, rScale, mMin, mScale, rBins, mBins, size);
  // Two "threads" fill their own histograms through metrics of the same
  // layout, then add them into the metric.
  WbDArray<WbDVector<double>> perThread(2);
  int64_t samples = 0;
  for (int t = 0; t < 2; ++t) {
    WbRegNormMutualInformation part(WbPrimType::Float, WbPrimType::Int16, 0, 255, 0, 4095, 64, 64, 0.5f, 0.9);
    part.reset();
    for (int i = 0; i < 500; ++i) {
      double a = u(rng), b = 16 * u(rng);
      part.increment(a, b);
      direct.increment(a, b);
      ++samples;
    }
    perThread[t] = *part.getHistogram();
  }
  for (int t = 0; t < 2; ++t)
    for (int k = 0; k < size; ++k) (*merged.getHistogram())[k] += perThread[t][k];
  merged.accumulate(samples, samples + 100);
  for (int i = 0; i < 100; ++i) direct.incrementSamplesTotal();
  EXPECT_NEAR(merged.getResult(), direct.getResult(), 1e-12);

  std::unique_ptr<WbRegMetric> copy(direct.clone());
  EXPECT_DOUBLE_EQ(copy->getResult(), direct.getResult());
  WbRegNormMutualInformation other(WbPrimType::Float, WbPrimType::Int16, 0, 255, 0, 4095, 64, 64, 0.5f, 0.9);
  direct.getState(&other);
  EXPECT_DOUBLE_EQ(other.getResult(), direct.getResult());
  WbRegNormMutualInformation coarser(WbPrimType::Float, WbPrimType::Int16, 0, 255, 0, 4095, 8, 8, 0.5f, 0.9);
  EXPECT_THROW(direct.getState(&coarser), std::invalid_argument);
}
