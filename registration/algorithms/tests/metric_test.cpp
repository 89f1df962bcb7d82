// Correlation and difference metrics: the hand-computed cases, the overlap
// factor, the accumulation protocol, degenerate variances, and correlation
// against an independent two-pass Pearson coefficient.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "wbalignkit/WbRegCorrelationRatio.h"
#include "wbalignkit/WbRegMeanSquaredDifference.h"
#include "wbalignkit/WbRegMutualInformation.h"

namespace {

using Pairs = std::vector<std::pair<double, double>>;

template <class M>
double resultOf(M& metric, const Pairs& pairs, int extraOffered = 0) {
  metric.reset();
  for (auto [a, b] : pairs) metric.increment(a, b);
  for (int i = 0; i < extraOffered; ++i) metric.incrementSamplesTotal();
  return metric.getResult();
}

long double pearson(const Pairs& p) {
  long double ma = 0, mb = 0;
  for (auto [a, b] : p) ma += a, mb += b;
  ma /= p.size();
  mb /= p.size();
  long double sab = 0, saa = 0, sbb = 0;
  for (auto [a, b] : p) {
    sab += (a - ma) * (b - mb);
    saa += (a - ma) * (a - ma);
    sbb += (b - mb) * (b - mb);
  }
  return sab / std::sqrt(saa * sbb);
}

}  // namespace

TEST(Metrics, HandComputedCases) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<WbRegMetric>()> make;
    Pairs pairs;
    int extraOffered;
    double expected;
  };
  auto corr = [](double mc) {
    return [mc] { return std::unique_ptr<WbRegMetric>(new WbRegCorrelationRatio(0, 10, 0, 10, 0.8f, mc)); };
  };
  auto msd = [] { return std::unique_ptr<WbRegMetric>(new WbRegMeanSquaredDifference(0.8f, 1.0)); };
  auto label = [] { return std::unique_ptr<WbRegMetric>(new WbRegLabelDifference(0.8f, 1.0)); };
  const Case cases[] = {
      {"correlated", corr(1), {{1, 2}, {2, 4}, {3, 6}}, 0, 1.0},
      {"anti-correlated", corr(1), {{1, 6}, {2, 4}, {3, 2}}, 0, 1.0},
      {"one pair out of range: r = 0.75 below threshold 0.8", corr(1), {{1, 2}, {2, 4}, {3, 6}, {11, 5}}, 0, 0.9375},
      {"no overlap factor without coverage", corr(0), {{1, 2}, {2, 4}, {3, 6}, {11, 5}}, 0, 1.0},
      {"not a number is out of range", corr(1), {{1, 2}, {2, 4}, {3, 6}, {NAN, 5}}, 0, 0.9375},
      {"mean squared difference", msd, {{1, 3}, {2, 2}}, 0, -2.0},
      {"label difference", label, {{1, 1}, {1, 2}, {3, 4}, {5, 5}}, 0, -0.5},
      {"label difference over half the offered pairs", label, {{1, 1}, {1, 2}, {3, 4}, {5, 5}}, 4, -0.8},
      {"empty", corr(1), {}, 0, -1000.0},
      {"empty difference", msd, {}, 3, -1000.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<WbRegMetric> m = c.make();
    EXPECT_NEAR(resultOf(*m, c.pairs, c.extraOffered), c.expected, 1e-12);
  }
}

TEST(Metrics, OverlapFactorAndTwoDimensionalForm) {
  // 30 of 100 pairs with coverage 0.5: c = 0.6, f = 0.6 / 0.8 = 0.75.
  WbRegMeanSquaredDifference msd(0.8f, 0.5);
  msd.reset();
  msd.accumulate(30, 100, -30.0);
  EXPECT_NEAR(msd.getResult(), -1.0 / 0.75, 1e-7);
  // 2-D form: r = 30 / 60 = 0.5 against the threshold alone.
  EXPECT_NEAR(msd.getResultFor2DModel(60), -1.0 / 0.625, 1e-7);
  EXPECT_EQ(msd.getResultFor2DModel(0), -1000.0);
  EXPECT_EQ(msd.getResultFor2DModel(30), -1.0);

  WbRegCorrelationRatio corr(0, 10, 0, 10, 0.8f, 1.0);
  corr.reset();
  EXPECT_EQ(corr.getResult(), -1000.0);
  EXPECT_EQ(corr.getResultFor2DModel(5), -1000.0);
}

TEST(Correlation, OffsetsMoveAndSurviveReset) {
  WbRegCorrelationRatio m(0, 10, 0, 10, 0.8f, 1.0);
  const Pairs pairs = {{1, 2}, {2, 4}, {3, 6}};
  EXPECT_NEAR(resultOf(m, pairs), 1.0, 1e-15);
  double a, b;
  m.getLastMeanValues(a, b);
  EXPECT_EQ(a, 2.0);
  EXPECT_EQ(b, 4.0);
  // Asking twice gives the same answer and leaves the offsets.
  EXPECT_NEAR(m.getResult(), 1.0, 1e-15);
  m.getLastMeanValues(a, b);
  EXPECT_EQ(a, 2.0);
  EXPECT_EQ(b, 4.0);
  EXPECT_NEAR(resultOf(m, pairs), 1.0, 1e-15);
  m.getLastMeanValues(a, b);
  EXPECT_EQ(a, 2.0);
  EXPECT_EQ(b, 4.0);
}

TEST(Correlation, WithoutVariationTheCorrelationIsZero) {
  // Constant model values; then 0.1 repeated, whose centred variance rounds
  // to a tiny negative or positive number rather than 0.
  std::vector<Pairs> cases = {{{1, 5}, {2, 5}, {3, 5}}, {{7, 7}}, {}};
  for (int i = 0; i < 1000; ++i) cases[2].push_back({0.1 + 0.0 * i, (i % 10) * 0.37});
  for (const Pairs& p : cases) {
    WbRegCorrelationRatio m(-100, 100, -100, 100, 0.8f, 1.0);
    for (int round = 0; round < 3; ++round) {
      double r = resultOf(m, p);
      EXPECT_TRUE(std::isfinite(r));
      EXPECT_LE(std::fabs(r), 1e-6);
    }
  }
}

TEST(Correlation, ConstantSideGivesExactlyZeroWhateverTheMagnitudes) {
  // One side constant, the other varying, at ordinary and large magnitudes,
  // on the first evaluation (offsets still 0, so the sums are large and the
  // variances are differences of nearly equal numbers) and after it.
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> u(-1, 1);
  struct Case {
    double constant, centre, spread;
  };
  const Case cases[] = {{0.1, 500, 300}, {1000.3, 2000, 50}, {1e6, 1e6, 1e3},
                        {3e5, 1e6, 5e5}, {1e8, 1e8, 1e5},    {-7.7e7, 1e8, 1e4}};
  for (const Case& base : cases) {
    for (int k = 0; k < 5; ++k) {
      const double constant = base.constant * (1.0 + 0.0137 * k);
      for (bool constantModel : {true, false}) {
        Pairs p;
        for (int i = 0; i < 20000; ++i) {
          const double varying = base.centre + base.spread * u(rng);
          p.push_back(constantModel ? std::make_pair(varying, constant) : std::make_pair(constant, varying));
        }
        WbRegCorrelationRatio m(-1e9, 1e9, -1e9, 1e9, 0.0f, 0.0);
        for (int evaluation = 0; evaluation < 3; ++evaluation)
          EXPECT_EQ(resultOf(m, p), 0.0) << "constant " << constant << (constantModel ? " model" : " reference")
                                         << ", evaluation " << evaluation;
      }
    }
  }
}

TEST(Correlation, NeverAboveOne) {
  // Exactly linear pairs far from zero: rounding must not lift |rho| above 1.
  // The first evaluation sums about offsets 0, where a spread this small
  // beside values this large is lost to cancellation; once the offsets sit
  // at the means the correlation is found.
  for (double offset : {0.0, 1e4, 1e8, -3e8}) {
    Pairs p;
    for (int i = 0; i < 4097; ++i) p.push_back({offset + 0.1 * i, -(offset + 0.1 * i) * 3.0 + 7.0});
    WbRegCorrelationRatio m(-1e10, 1e10, -1e10, 1e10, 0.0f, 0.0);
    for (int evaluation = 0; evaluation < 3; ++evaluation) {
      const double r = resultOf(m, p);
      EXPECT_GE(r, 0.0) << offset;
      EXPECT_LE(r, 1.0) << offset;
      if (evaluation > 0) {
        EXPECT_NEAR(r, 1.0, 1e-9) << offset;
      }
    }
  }
}

TEST(Correlation, AgreesWithTwoPassPearsonAcrossEvaluations) {
  // Values far from zero whose means drift slowly, as a moving transform
  // gives. The first evaluation sums about offsets 0 and loses digits to
  // cancellation; from then on the sums are centred and the one-pass result
  // matches the two-pass coefficient closely.
  std::mt19937 rng(17);
  std::normal_distribution<double> noise(0, 1);
  WbRegCorrelationRatio m(-1e9, 1e9, -1e9, 1e9, 0.0f, 0.0);
  for (int evaluation = 0; evaluation < 6; ++evaluation) {
    Pairs p;
    const double slope = evaluation % 2 ? -0.7 : -0.75;
    for (int i = 0; i < 5000; ++i) {
      double a = 3e4 + 5 * evaluation + 100 * noise(rng);
      p.push_back({a, slope * a + 40 * noise(rng) - 1e4});
    }
    const double want = static_cast<double>(std::fabs(pearson(p)));
    EXPECT_NEAR(resultOf(m, p), want, evaluation == 0 ? 1e-8 : 1e-12) << evaluation;
  }
}

TEST(Correlation, AccumulateEqualsIncrementAndStateCopies) {
  const Pairs pairs = {{1, 2}, {2, 5}, {3, 6}, {12, 1}};
  WbRegCorrelationRatio one(0, 10, 0, 10, 0.8f, 1.0), sums(0, 10, 0, 10, 0.8f, 1.0);
  const double want = resultOf(one, pairs);
  sums.reset();
  // Partial sums as increment builds them (offsets 0 on a new metric).
  double aa = 0, bb = 0, ab = 0, sa = 0, sb = 0;
  for (int i = 0; i < 3; ++i) {
    auto [a, b] = pairs[i];
    aa += a * a, bb += b * b, ab += a * b, sa += a, sb += b;
  }
  sums.accumulate(3, 4, aa, bb, ab, sa, sb);
  EXPECT_DOUBLE_EQ(sums.getResult(), want);

  // clone and getState carry counters, sums and offsets; decrement undoes.
  WbRegCorrelationRatio state(0, 10, 0, 10, 0.8f, 1.0);
  one.reset();
  for (auto [a, b] : pairs) one.increment(a, b);
  one.increment(4, 4);
  one.decrement(4, 4);
  std::unique_ptr<WbRegMetric> copy(one.clone());
  one.getState(&state);
  const double r = one.getResult();
  EXPECT_DOUBLE_EQ(copy->getResult(), r);
  EXPECT_DOUBLE_EQ(state.getResult(), r);
  EXPECT_DOUBLE_EQ(r, want);
  WbRegMeanSquaredDifference other(0.8f, 1.0);
  EXPECT_THROW(one.getState(&other), std::invalid_argument);
}
