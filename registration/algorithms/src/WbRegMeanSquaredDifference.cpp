#include "wbalignkit/WbRegMeanSquaredDifference.h"

#include <stdexcept>

WbRegMeanSquaredDifference::WbRegMeanSquaredDifference(float threshold, double maxCoverage)
    : WbRegMeanSquaredDifference(0, 0, maxCoverage, threshold, 0.0) {}

WbRegMeanSquaredDifference::WbRegMeanSquaredDifference(std::int64_t samples, std::int64_t samplesTotal,
                                                       double maxCoverage, float threshold, double sum)
    : WbRegMetric(samples, samplesTotal, maxCoverage, threshold), sum(sum) {}

WbRegMetric* WbRegMeanSquaredDifference::clone() const {
  return new WbRegMeanSquaredDifference(samples, samplesTotal, maxCoverage, threshold, sum);
}

void WbRegMeanSquaredDifference::reset() {
  resetSamples();
  sum = 0.0;
}

void WbRegMeanSquaredDifference::increment(double a, double b) {
  ++samplesTotal;
  ++samples;
  sum -= (a - b) * (a - b);
}

void WbRegMeanSquaredDifference::decrement(double a, double b) {
  --samplesTotal;
  --samples;
  sum += (a - b) * (a - b);
}

double WbRegMeanSquaredDifference::getResult() {
  if (samples == 0) return EmptyResult;
  return (1.0 / overlapFactor()) * sum / static_cast<double>(samples);
}

double WbRegMeanSquaredDifference::getResultFor2DModel(std::int64_t modelSamples) {
  if (samples == 0 || modelSamples == 0) return EmptyResult;
  return (1.0 / overlapFactor2D(modelSamples)) * sum / static_cast<double>(samples);
}

void WbRegMeanSquaredDifference::getState(WbRegMetric* other) const {
  auto* target = dynamic_cast<WbRegMeanSquaredDifference*>(other);
  if (target == nullptr)
    throw std::invalid_argument("WbRegMeanSquaredDifference::getState(): target is not a difference metric");
  WbRegMetric::getState(other);
  target->sum = sum;
}

void WbRegMeanSquaredDifference::getMarginalEntropies(double& reference, double& model) const {
  reference = 0.0;
  model = 0.0;
}

void WbRegMeanSquaredDifference::accumulate(std::int64_t addSamples, std::int64_t addSamplesTotal, double addSum) {
  accumulateSamples(addSamples, addSamplesTotal);
  sum += addSum;
}

WbRegLabelDifference::WbRegLabelDifference(float threshold, double maxCoverage)
    : WbRegMeanSquaredDifference(0, 0, maxCoverage, threshold, 0.0) {}

WbRegLabelDifference::WbRegLabelDifference(std::int64_t samples, std::int64_t samplesTotal, double maxCoverage,
                                           float threshold, double sum)
    : WbRegMeanSquaredDifference(samples, samplesTotal, maxCoverage, threshold, sum) {}

WbRegMetric* WbRegLabelDifference::clone() const {
  return new WbRegLabelDifference(samples, samplesTotal, maxCoverage, threshold, sum);
}

void WbRegLabelDifference::increment(double a, double b) {
  ++samples;
  ++samplesTotal;
  if (a < b || a > b) sum -= 1.0;
}

void WbRegLabelDifference::decrement(double a, double b) {
  --samples;
  --samplesTotal;
  if (a < b || a > b) sum += 1.0;
}
