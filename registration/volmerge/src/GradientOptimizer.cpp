#include "GradientOptimizer.h"

#include <algorithm>
#include <cmath>

#include "wbalignkit/WbRegFunctional.h"
#include "wbalignkit/WbRegParametricTransform.h"

namespace {

constexpr double kGold = 1.618034;
constexpr double kGoldenSection = 0.381966;
constexpr double kTiny = 1e-20;
constexpr double kBrentEps = 1e-10;
constexpr int kBrentIterations = 100;
// Bracketing stops after this many expansions; a line whose value keeps
// falling that far is cut short at the last point reached.
constexpr int kBracketIterations = 100;

// |a| with the sign of b; negative when b is 0.
double withSign(double a, double b) {
  return b > 0.0 ? std::fabs(a) : -std::fabs(a);
}

// (a, b, c) becomes (b, c, d).
void shift(double& a, double& b, double& c, double d) {
  a = b;
  b = c;
  c = d;
}

double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

}  // namespace

void InverseHessian::reset() {
  gamma = 1.0;
  vectors.clear();
  coefficients.clear();
}

void InverseHessian::add(const std::vector<double>& v, double c) {
  if (static_cast<int>(v.size()) != n) return;
  vectors.push_back(v);
  coefficients.push_back(c);
}

std::vector<double> InverseHessian::apply(const std::vector<double>& x) const {
  std::vector<double> out(static_cast<std::size_t>(n), 0.0);
  if (static_cast<int>(x.size()) != n || vectors.size() != coefficients.size()) return out;
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = gamma * x[i];
  for (std::size_t j = 0; j < vectors.size(); ++j) {
    const double k = coefficients[j] * dot(vectors[j], x);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] += k * vectors[j][i];
  }
  return out;
}

std::pair<int, int> quasiNewtonPlan(int n) {
  const int iterations = 2 * n;
  const int restarts = iterations > 0 ? std::max(100 / iterations, 1) : 1;
  return {restarts, iterations};
}

bool hasConverged(double f, double f0, double tolerance) {
  return 2.0 * std::fabs(f - f0) <= tolerance * (std::fabs(f) + std::fabs(f0) + 0.001);
}

float convergenceMeasure(double f, double f0, double tolerance) {
  const float m = static_cast<float>(
      1.0 + 0.1 * (std::log(tolerance * (std::fabs(f) + std::fabs(f0) + 0.001)) - std::log(2.0 * std::fabs(f - f0))));
  if (!(m > 0.0f)) return 0.0f;  // NaN too
  return std::min(m, 1.0f);
}

GradientOptimizer::GradientOptimizer(WbRegOptimizerCallback* callback, double tolerance, double stepFactor)
    : RegOptimizer(callback), tolerance(tolerance), stepFactor(stepFactor) {}

void GradientOptimizer::optimize(double initialStep, double finalStep) {
  if (functional == nullptr || transform == nullptr) return;
  quasiNewton(initialStep, finalStep);
}

double GradientOptimizer::evaluateAlongLine(const std::vector<double>& origin, const std::vector<double>& direction,
                                            double t) {
  WbDVector<double>& p = transform->getParameters();
  for (std::size_t i = 0; i < origin.size(); ++i) p[static_cast<int>(i)] = origin[i] + t * direction[i];
  for (auto it = stepCache.rbegin(); it != stepCache.rend(); ++it)
    if (std::fabs(it->first - t) < 1e-6) return -it->second;
  const double v = functional->evaluate();
  stepCache.emplace_back(t, v);
  return -v;
}

bool GradientOptimizer::bracketMinimum(const Line& line, double& a, double& b, double& c, double& fa, double& fb,
                                       double& fc) {
  bool interrupted = false;
  auto g = [&](double t) {
    const double v = evaluateAlongLine(line.origin, line.direction, t);
    if (interruptRequested()) interrupted = true;
    return v;
  };
  fa = g(a);
  if (interrupted) return false;
  fb = g(b);
  if (interrupted) return false;
  if (fa < fb) {
    std::swap(a, b);
    std::swap(fa, fb);
  }
  c = b + kGold * (b - a);
  fc = g(c);
  if (interrupted) return false;
  for (int iteration = 0; fc < fb && iteration < kBracketIterations; ++iteration) {
    const double r = (b - a) * (fb - fc);
    const double q = (b - c) * (fb - fa);
    double u = b - ((b - c) * q - (b - a) * r) / (2.0 * withSign(std::max(std::fabs(q - r), kTiny), q - r));
    const double ulim = b + 100.0 * (c - b);
    double fu;
    if ((b - u) * (u - c) > 0.0) {
      fu = g(u);
      if (interrupted) return false;
      if (fu < fc) {
        a = b;
        b = u;
        fa = fb;
        fb = fu;
        return true;
      }
      if (fu > fb) {
        c = u;
        fc = fu;
        return true;
      }
      u = c + kGold * (c - b);
      fu = g(u);
    } else if ((c - u) * (u - ulim) > 0.0) {
      fu = g(u);
      if (interrupted) return false;
      if (fu < fc) {
        shift(b, c, u, u + kGold * (u - c));
        shift(fb, fc, fu, g(u));
      }
    } else if ((u - ulim) * (ulim - c) >= 0.0) {
      u = ulim;
      fu = g(u);
    } else {
      u = c + kGold * (c - b);
      fu = g(u);
    }
    if (interrupted) return false;
    shift(a, b, c, u);
    shift(fa, fb, fc, fu);
  }
  return true;
}

bool GradientOptimizer::brentMinimize(const Line& line, double ax, double bx, double cx, double tol, double& xmin,
                                      double& fmin) {
  double a = std::min(ax, cx), b = std::max(ax, cx);
  double x = bx, w = bx, v = bx;
  double fx = evaluateAlongLine(line.origin, line.direction, x);
  double fw = fx, fv = fx;
  double d = 0.0, e = 0.0;
  for (int iteration = 0; iteration < kBrentIterations; ++iteration) {
    const double xm = 0.5 * (a + b);
    const double tol1 = tol * std::fabs(x) + kBrentEps;
    const double tol2 = 2.0 * tol1;
    if (std::fabs(x - xm) <= tol2 - 0.5 * (b - a)) break;
    bool golden = true;
    if (std::fabs(e) > tol1) {
      const double r = (x - w) * (fx - fv);
      double q = (x - v) * (fx - fw);
      double p = (x - v) * q - (x - w) * r;
      q = 2.0 * (q - r);
      if (q > 0.0) p = -p;
      q = std::fabs(q);
      const double eOld = e;
      e = d;
      if (!(std::fabs(p) >= std::fabs(0.5 * q * eOld) || p <= q * (a - x) || p >= q * (b - x))) {
        golden = false;
        d = p / q;
        const double u = x + d;
        if (u - a < tol2 || b - u < tol2) d = withSign(tol1, xm - x);
      }
    }
    if (golden) {
      e = x >= xm ? a - x : b - x;
      d = kGoldenSection * e;
    }
    const double u = std::fabs(d) >= tol1 ? x + d : x + withSign(tol1, d);
    const double fu = evaluateAlongLine(line.origin, line.direction, u);
    if (interruptRequested()) {
      fmin = fu;
      return false;
    }
    if (fu <= fx) {
      if (u >= x)
        a = x;
      else
        b = x;
      shift(v, w, x, u);
      shift(fv, fw, fx, fu);
    } else {
      if (u < x)
        a = u;
      else
        b = u;
      if (fu <= fw || w == x) {
        v = w;
        w = u;
        fv = fw;
        fw = fu;
      } else if (fu <= fv || v == x || v == w) {
        v = u;
        fv = fu;
      }
    }
  }
  xmin = x;
  fmin = fx;
  return true;
}

bool GradientOptimizer::lineSearch(std::vector<double>& origin, std::vector<double>& direction, double limit,
                                   double& value, double& step) {
  stepCache.clear();
  if (limit > 0.0) step = std::min(step, 0.5 * limit);
  const Line line{origin, direction};
  double a = 0.0, b = step, c = 2.0 * step, fa = 0.0, fb = 0.0, fc = 0.0;
  if (!bracketMinimum(line, a, b, c, fa, fb, fc)) {
    value = fb;
    return false;
  }
  if (!brentMinimize(line, a, b, c, 0.01, step, value)) return false;
  WbDVector<double>& p = transform->getParameters();
  for (std::size_t i = 0; i < origin.size(); ++i) p[static_cast<int>(i)] = origin[i] + step * direction[i];

  if (limit > 0.0 && (step > limit || step < -limit)) {
    const double bound = step > limit ? limit : -limit;
    const double g0 = evaluateAlongLine(origin, direction, 0.0);
    double t = bound;
    double gt = evaluateAlongLine(origin, direction, t);
    while (gt > g0 && std::fabs(t) > 0.001 * limit) {
      t *= 0.5;
      gt = evaluateAlongLine(origin, direction, t);
    }
    step = t;
    value = gt;
  }

  for (std::size_t i = 0; i < origin.size(); ++i) {
    direction[i] *= step;
    origin[i] += direction[i];
  }
  step = std::fabs(step);
  return true;
}

bool GradientOptimizer::computeScaledGradient(double step, std::vector<double>& g, double& value) {
  const int n = static_cast<int>(g.size());
  WbDVector<double> raw(n, 0.0);
  value = functional->estimateGradient(raw, step, true);
  double m = 0.0;
  for (int i = 0; i < n; ++i) m = std::max(m, std::fabs(raw[i]));
  std::fill(g.begin(), g.end(), 0.0);
  if (!(m > 0.0)) return false;
  const std::vector<double> scales = parameterScales(n);
  for (int i = 0; i < n; ++i) g[static_cast<std::size_t>(i)] = scales[static_cast<std::size_t>(i)] * raw[i] / m;
  return true;
}

void GradientOptimizer::quasiNewton(double initialStep, double finalStep) {
  const int n = transform->numActiveParameters();
  if (n <= 0) return;
  const std::size_t un = static_cast<std::size_t>(n);
  const double h = std::min(initialStep, finalStep);
  // The seven-parameter stage moves one common scale; a line may change it
  // by at most half its value.
  const bool limited = isCommonScaleStage(transform, n);
  const auto [restarts, iterations] = quasiNewtonPlan(n);
  const float w = progressWeight();
  const float u = progressOffset();
  report(u, 0.0);

  // The last point reached with a known value; an interruption goes back
  // there instead of leaving a probe or bracketing point in the transform.
  std::vector<double> accepted = saveParameters(n);
  auto stop = [&]() {
    if (!interruptRequested()) return false;
    restoreParameters(accepted);
    return true;
  };

  std::vector<double> history(3, initialStep);
  std::vector<double> g(un), y(un), d(un), hy(un), wv(un);
  InverseHessian hessian(n);
  double value = 0.0;
  for (int restart = 0; restart < restarts; ++restart) {
    double E = history.back();
    // A gradient that stopped or found no slope ends the call; the estimate
    // may have left a probe in the transform.
    if (!computeScaledGradient(h, g, value)) {
      restoreParameters(accepted);
      return;
    }
    for (double& x : g) x = -x;
    double f0 = -value;
    hessian.reset();
    for (std::size_t i = 0; i < un; ++i) d[i] = -g[i];
    if (dot(d, g) > 0.0)
      for (double& x : d) x = -x;

    for (int it = 1; it <= iterations; ++it) {
      std::vector<double> origin = saveParameters(n);
      const double limit = limited && d[6] != 0.0 ? std::fabs(origin[6] * 0.5 / d[6]) : 0.0;
      double f = 0.0;
      const bool finished = lineSearch(origin, d, limit, f, E);
      if (!finished || stop()) {
        restoreParameters(accepted);
        return;
      }
      accepted = saveParameters(n);
      report(convergenceMeasure(f, f0, tolerance) * w + u, -f);
      if (hasConverged(f, f0, tolerance)) return;
      f0 = f;
      y = g;
      if (!computeScaledGradient(h, g, value)) {
        restoreParameters(accepted);
        return;
      }
      for (double& x : g) x = -x;
      history.erase(history.begin());
      history.push_back(E);
      const int count = std::min(it, 3);
      E = 0.0;
      for (int i = 0; i < count; ++i) E += history[history.size() - 1 - static_cast<std::size_t>(i)];
      E /= count;
      if (stop()) return;

      // BFGS update of the inverse Hessian, d being the move s.
      for (std::size_t i = 0; i < un; ++i) y[i] = g[i] - y[i];
      hy = hessian.apply(y);
      const double sy = dot(d, y);
      const double yhy = dot(y, hy);
      const double alpha = sy != 0.0 ? 1.0 / sy : 0.0;
      const double beta = yhy != 0.0 ? 1.0 / yhy : 1.0;
      for (std::size_t i = 0; i < un; ++i) wv[i] = alpha * d[i] - beta * hy[i];
      hessian.add(d, alpha);
      hessian.add(hy, -beta);
      hessian.add(wv, yhy);

      d = hessian.apply(g);
      double m = 0.0;
      for (double& x : d) {
        x = -x;
        m = std::max(m, std::fabs(x));
      }
      if (m > 0.0)
        for (double& x : d) x /= m;
      if (dot(d, g) >= 0.0)
        for (std::size_t i = 0; i < un; ++i) d[i] = -g[i];
    }
  }
}
