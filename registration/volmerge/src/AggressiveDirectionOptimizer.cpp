#include "AggressiveDirectionOptimizer.h"

#include <cmath>
#include <limits>
#include <vector>

#include "wbalignkit/WbRegFunctional.h"
#include "wbalignkit/WbRegParametricTransform.h"

AggressiveSchedule aggressiveSchedule(double initialStep, double finalStep, double stepFactor) {
  AggressiveSchedule s;
  const double ratio = finalStep / initialStep;
  const double h = std::log(ratio) / std::log(stepFactor);
  // Steps and factor are checked by the callers; a schedule that still comes
  // out unusable optimises nothing rather than running on garbage.
  if (!std::isfinite(h) || std::fabs(h) > 1e6) {
    s.sizes = 0;
    s.factor = stepFactor;
    return s;
  }
  const int H = static_cast<int>(h);
  s.sizes = H + 1;
  s.factor = H != 0 ? std::pow(ratio, 1.0 / H) : 0.5;
  s.first = finalStep / std::pow(s.factor, H);
  s.progressIncrement = 99 / (s.sizes < 1 ? 1 : s.sizes);
  return s;
}

AggressiveDirectionOptimizer::AggressiveDirectionOptimizer(WbRegOptimizerCallback* callback, double stepFactor,
                                                           int fullRefinement, double thresholdFraction,
                                                           const RunSettings& settings)
    : RegOptimizer(callback),
      stepFactor(stepFactor),
      thresholdFraction(thresholdFraction),
      fullRefinement(fullRefinement),
      settings(settings) {}

namespace {

// A probe value that says the evaluation failed.
bool failedProbe(double v) {
  return std::isnan(v) || v == static_cast<double>(std::numeric_limits<float>::lowest());
}

}  // namespace

void AggressiveDirectionOptimizer::optimize(double initialStep, double finalStep) {
  if (functional == nullptr || transform == nullptr) return;
  WbDVector<double>& p = transform->getParameters();
  const int n = transform->numActiveParameters();
  const std::size_t un = static_cast<std::size_t>(n);

  double F = functional->evaluateAndCache();
  double B = F;
  std::vector<double> bestParameters = saveParameters(n);
  // The point whose value is F: what an interruption leaves behind.
  std::vector<double> accepted = bestParameters;

  const AggressiveSchedule schedule = aggressiveSchedule(initialStep, finalStep, stepFactor);
  stepFactor = schedule.factor;
  double s = schedule.first;
  const std::vector<double> c = parameterScales(n);

  const float w = progressWeight();
  const float u = progressOffset();
  const int P = schedule.progressIncrement;
  int a = 1;
  auto stop = [&]() {
    if (!interruptRequested()) return false;
    restoreParameters(accepted);
    return true;
  };

  report(w * 0.01f + u, F);
  if (stop() || schedule.sizes <= 0) return;

  std::vector<double> delta(un, 0.0), d(un, 0.0);
  int k = 0;
  for (;;) {
    bool improved = false;
    // Probes on both sides of every free parameter.
    double D = 0.0;
    for (int l = 0; l < n; ++l) {
      const std::size_t ul = static_cast<std::size_t>(l);
      if (settings.isFixed(l)) {
        delta[ul] = 0.0;
        continue;
      }
      const double x0 = p[l];
      p[l] = x0 + s * c[ul];
      const double f1 = functional->evaluateIncremental(l, 0.0);
      if (stop()) return;
      p[l] = x0 - s * c[ul];
      const double f2 = functional->evaluateIncremental(l, 0.0);
      p[l] = x0;
      if (failedProbe(f1) || failedProbe(f2)) {
        delta[ul] = 0.0;
        continue;
      }
      if (f1 > B) {
        B = f1;
        bestParameters.assign(p.begin(), p.begin() + n);
        bestParameters[ul] = x0 + s * c[ul];
      }
      if (f2 > B) {
        B = f2;
        bestParameters.assign(p.begin(), p.begin() + n);
        bestParameters[ul] = x0 - s * c[ul];
      }
      if (f1 > F || f2 > F) {
        delta[ul] = f1 - f2;
        D = std::max(D, std::fabs(delta[ul]));
      } else {
        delta[ul] = 0.0;
      }
    }

    // Along the combined direction, dropping the weaker components sweep by
    // sweep.
    if (D > 0.0) {
      double t = 0.0;
      bool firstSweep = true;
      for (;;) {
        bool dropped = false, any = false;
        for (std::size_t l = 0; l < un; ++l) {
          if (std::fabs(delta[l]) < t) {
            if (d[l] != 0.0) dropped = true;
            d[l] = 0.0;
          } else {
            d[l] = s * c[l] * delta[l] / D;
          }
          if (d[l] != 0.0) any = true;
        }
        if ((firstSweep || dropped) && any) {
          auto move = [&](double times) {
            for (std::size_t l = 0; l < un; ++l) p[static_cast<int>(l)] += times * d[l];
          };
          move(1.0);
          double v = functional->evaluate();
          while (v > F) {
            if (stop()) return;
            F = v;
            accepted.assign(p.begin(), p.begin() + n);
            improved = true;
            move(1.0);
            v = functional->evaluate();
          }
          move(-1.0);
          for (double& x : d) x *= stepFactor;
          const int j0 = fullRefinement ? 0 : k;
          for (int r = 0; r < schedule.sizes - j0; ++r) {
            move(1.0);
            const double q1 = functional->evaluate();
            move(-2.0);
            const double q2 = functional->evaluate();
            if (q1 > F) {
              F = q1;
              move(2.0);
              improved = true;
            } else if (q2 > F) {
              F = q2;
              improved = true;
            } else {
              move(1.0);
            }
            accepted.assign(p.begin(), p.begin() + n);
            for (double& x : d) x *= stepFactor;
          }
        }
        firstSweep = false;
        if (!(thresholdFraction > 0.0)) break;
        t += thresholdFraction * D;
        if (!(t <= D)) break;
      }
    }

    if (B > F) {
      std::copy(bestParameters.begin(), bestParameters.end(), p.begin());
      F = B;
      accepted = bestParameters;
      improved = true;
    }
    report(static_cast<float>(a) * w * 0.01f + u, F);
    if (stop()) return;
    if (!improved) {
      ++k;
      s *= stepFactor;
      a += P;
      if (k >= schedule.sizes) return;
    }
  }
}
