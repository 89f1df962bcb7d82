#ifndef VOLMERGE_GRADIENTOPTIMIZER_H
#define VOLMERGE_GRADIENTOPTIMIZER_H

#include <utility>
#include <vector>

#include "RegOptimizer.h"

// The inverse Hessian of the quasi-Newton method, never formed as a matrix:
// gamma * x + sum_j c_j (v_j . x) v_j.
class InverseHessian {
public:
  explicit InverseHessian(int n) : n(n) {}
  void reset();
  // Adds c v v^T; a vector of another length is not added.
  void add(const std::vector<double>& v, double c);
  // The product with x; zeros when x has another length.
  std::vector<double> apply(const std::vector<double>& x) const;

private:
  int n;
  double gamma = 1.0;
  std::vector<std::vector<double>> vectors;
  std::vector<double> coefficients;
};

// Restarts and iterations per restart of the quasi-Newton method for n
// active parameters: max(100 / (2n), 1) restarts of at most 2n iterations.
std::pair<int, int> quasiNewtonPlan(int n);
// The convergence test on two successive values of the minimised function.
bool hasConverged(double f, double f0, double tolerance);
// How far a step is from convergence, 0 to 1 (1 at the bound, 0.1 less per
// factor e beyond it).
float convergenceMeasure(double f, double f0, double tolerance);

// Raises the functional by minimising its negated value with the
// quasi-Newton method (BFGS update) along directions from a scaled
// finite-difference gradient, with a bracketing line search and Brent's
// method on each line.
class GradientOptimizer : public RegOptimizer {
public:
  GradientOptimizer(WbRegOptimizerCallback* callback, double tolerance, double stepFactor);

  void optimize(double initialStep, double finalStep) override;

  double getTolerance() const { return tolerance; }

  // Exposed for tests: the line search along `direction` from `origin`
  // (n parameters). `step` is the starting step in and the length of the
  // move out; `direction` becomes the move and `origin` the new point.
  // `limit` > 0 bounds the move. False when interrupted.
  bool lineSearch(std::vector<double>& origin, std::vector<double>& direction, double limit, double& value,
                  double& step);
  // Minus the functional at origin + t * direction, from the line's cache
  // when a value within 1e-6 of t is known.
  double evaluateAlongLine(const std::vector<double>& origin, const std::vector<double>& direction, double t);
  int cachedValues() const { return static_cast<int>(stepCache.size()); }

private:
  struct Line {
    const std::vector<double>& origin;
    const std::vector<double>& direction;
  };
  bool bracketMinimum(const Line& line, double& a, double& b, double& c, double& fa, double& fb, double& fc);
  // False when interrupted.
  bool brentMinimize(const Line& line, double ax, double bx, double cx, double tol, double& xmin, double& fmin);
  // The uphill gradient scaled so that its steepest component moves its
  // parameter by its own parameter step; false when it is all zeros.
  bool computeScaledGradient(double step, std::vector<double>& g, double& value);
  void quasiNewton(double initialStep, double finalStep);

  double tolerance;
  double stepFactor;
  std::vector<std::pair<double, double>> stepCache;  // (step, functional value)
  bool lineInterrupted = false;
};

#endif
