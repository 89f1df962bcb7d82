// A smooth test functional over a plain parameter vector: minus a positive
// definite quadratic form around a known optimum, with the callback the
// engine's optimizers report to.
#ifndef VOLMERGE_TESTS_QUADRATIC_FIXTURE_H
#define VOLMERGE_TESTS_QUADRATIC_FIXTURE_H

#include <cmath>
#include <vector>

#include "wbalignkit/WbRegFunctional.h"
#include "wbalignkit/WbRegOptimizerCallback.h"
#include "wbalignkit/WbRegParametricTransform.h"

class TestCallback : public WbRegOptimizerCallback {
public:
  bool transformUpdated(WbRegParametricTransform*) override { return checkForInterrupt(); }
  bool checkForInterrupt() override {
    ++checks;
    if (stopAfter >= 0 && checks > stopAfter) interrupted = true;
    return interrupted;
  }
  void reportValues() override {}

  int checks = 0;
  int stopAfter = -1;  // true from the check after this many on
};

// Fifteen parameters like the affine transform; `scales` are the probe
// steps of the active ones.
class VectorTransform : public WbRegParametricTransform {
public:
  explicit VectorTransform(int active, double scale = 1.0) : active(active), scales(15, scale) {
    parameters.resize(15);
  }
  void updateTransform() override {}
  int numParameters() override { return parameters.size(); }
  int numActiveParameters() override { return active; }
  double parameterStep(int index, const WbVec3d&) override {
    return index < active ? scales[static_cast<std::size_t>(index)] : 0.0;
  }
  int active;
  std::vector<double> scales;
};

// f(p) = peak - (p - t)^T A (p - t) over the first n parameters, A = diag +
// a coupling between neighbours.
class QuadraticFunctional : public WbRegFunctional {
public:
  QuadraticFunctional(VectorTransform* t, WbRegOptimizerCallback* cb, std::vector<double> target, double coupling = 0.0)
      : WbRegFunctional(t, nullptr, cb), target(std::move(target)), coupling(coupling) {
    *getModelSize() = WbVec3f(64.f, 64.f, 64.f);
  }

  double valueAt(const std::vector<double>& p) const {
    double s = 0.0;
    const std::size_t n = target.size();
    for (std::size_t i = 0; i < n; ++i) {
      const double e = p[i] - target[i];
      s += (1.0 + 0.5 * static_cast<double>(i)) * e * e;
      if (i + 1 < n) s += coupling * e * (p[i + 1] - target[i + 1]);
    }
    return peak - s;
  }
  std::vector<double> current() {
    const WbDVector<double>& p = transform->getParameters();
    return std::vector<double>(p.begin(), p.begin() + static_cast<int>(target.size()));
  }

  double evaluate() override {
    ++evaluations;
    return valueAt(current());
  }
  // As the engine's functional: value, then a difference of two probes per
  // free active parameter; all zeros when interrupted.
  double estimateGradient(WbDVector<double>& gradient, double step, bool) override {
    const double f0 = evaluate();
    WbDVector<double>& p = transform->getParameters();
    const int n = transform->numActiveParameters();
    for (int j = 0; j < gradient.size(); ++j) gradient[j] = 0.0;
    const WbVec3d size(*getModelSize());
    for (int j = 0; j < n; ++j) {
      const double c = transform->parameterStep(j, size), w = p[j];
      p[j] = w + step * c;
      const double f1 = evaluate();
      if (callback && callback->checkForInterrupt()) {
        for (int k = 0; k < gradient.size(); ++k) gradient[k] = 0.0;
        return f0;
      }
      p[j] = w - step * c;
      const double f2 = evaluate();
      if (callback && callback->checkForInterrupt()) {
        for (int k = 0; k < gradient.size(); ++k) gradient[k] = 0.0;
        return f0;
      }
      p[j] = w;
      gradient[j] = f1 - f2;
    }
    return f0;
  }

  std::vector<double> target;
  double coupling;
  double peak = 10.0;
  int evaluations = 0;
};

#endif
