#include "wbalignkit/WbRegCorrelationRatio.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

WbRegCorrelationRatio::WbRegCorrelationRatio(double refMin, double refMax, double modelMin, double modelMax,
                                             float threshold, double maxCoverage)
    : WbRegCorrelationRatio(0, 0, refMin, refMax, modelMin, modelMax, maxCoverage, threshold, 0, 0, 0, 0, 0, 0, 0) {}

WbRegCorrelationRatio::WbRegCorrelationRatio(std::int64_t samples, std::int64_t samplesTotal, double refMin,
                                             double refMax, double modelMin, double modelMax, double maxCoverage,
                                             float threshold, double sumAA, double sumBB, double sumAB, double sumA,
                                             double sumB, double meanA, double meanB)
    : WbRegMetric(samples, samplesTotal, maxCoverage, threshold),
      sumAA(sumAA),
      sumBB(sumBB),
      sumAB(sumAB),
      sumA(sumA),
      sumB(sumB),
      refMin(refMin),
      refMax(refMax),
      modelMin(modelMin),
      modelMax(modelMax),
      meanA(meanA),
      meanB(meanB) {}

WbRegMetric* WbRegCorrelationRatio::clone() const {
  return new WbRegCorrelationRatio(samples, samplesTotal, refMin, refMax, modelMin, modelMax, maxCoverage, threshold,
                                   sumAA, sumBB, sumAB, sumA, sumB, meanA, meanB);
}

void WbRegCorrelationRatio::reset() {
  resetSamples();
  sumAA = sumBB = sumAB = sumA = sumB = 0.0;
}

void WbRegCorrelationRatio::increment(double a, double b) {
  ++samplesTotal;
  if (!(refMin <= a && a <= refMax && modelMin <= b && b <= modelMax)) return;
  a -= meanA;
  b -= meanB;
  ++samples;
  sumAA += a * a;
  sumBB += b * b;
  sumAB += a * b;
  sumA += a;
  sumB += b;
}

void WbRegCorrelationRatio::decrement(double a, double b) {
  --samplesTotal;
  if (!(refMin <= a && a <= refMax && modelMin <= b && b <= modelMax)) return;
  a -= meanA;
  b -= meanB;
  --samples;
  sumAA -= a * a;
  sumBB -= b * b;
  sumAB -= a * b;
  sumA -= a;
  sumB -= b;
}

double WbRegCorrelationRatio::absoluteCorrelation() {
  const double n = static_cast<double>(samples);
  const double m1 = (1.0 / n) * sumA;
  const double m2 = (1.0 / n) * sumB;
  const double cov = sumAB - m1 * n * m2;
  const double varB = sumBB - m2 * n * m2;
  const double varA = sumAA - m1 * n * m1;
  // Without variation on either side there is no correlation. A variance
  // that should be 0 comes out as a rounding remainder of either sign, up to
  // about n ulps of the sum of squares it was taken from (the recursive
  // summation's bound); anything within that is no variation. Rounding can
  // also lift |rho| a little above 1, which it cannot be.
  const double tolerance = (n + 4.0) * std::numeric_limits<double>::epsilon();
  const bool variesA = varA > tolerance * sumAA, variesB = varB > tolerance * sumBB;
  const double rho = (variesA && variesB) ? std::min(1.0, std::fabs(cov / std::sqrt(varB * varA))) : 0.0;
  // Move the offsets to the means and express the sums about them, as
  // increment would have built them with the new offsets.
  meanA += m1;
  meanB += m2;
  sumA = 0.0;
  sumB = 0.0;
  sumAB = cov;
  sumAA = varA;
  sumBB = varB;
  return rho;
}

double WbRegCorrelationRatio::getResult() {
  if (samples == 0) return EmptyResult;
  const double rho = absoluteCorrelation();
  return overlapFactor() * rho;
}

double WbRegCorrelationRatio::getResultFor2DModel(std::int64_t modelSamples) {
  if (samples == 0 || modelSamples == 0) return EmptyResult;
  const double rho = absoluteCorrelation();
  return overlapFactor2D(modelSamples) * rho;
}

void WbRegCorrelationRatio::getState(WbRegMetric* other) const {
  auto* target = dynamic_cast<WbRegCorrelationRatio*>(other);
  if (target == nullptr)
    throw std::invalid_argument("WbRegCorrelationRatio::getState(): target is not a correlation metric");
  WbRegMetric::getState(other);
  target->sumAA = sumAA;
  target->sumBB = sumBB;
  target->sumAB = sumAB;
  target->sumA = sumA;
  target->sumB = sumB;
  // The sums are relative to the offsets, so those go with them.
  target->meanA = meanA;
  target->meanB = meanB;
}

void WbRegCorrelationRatio::getMarginalEntropies(double& reference, double& model) const {
  reference = 0.0;
  model = 0.0;
}

void WbRegCorrelationRatio::accumulate(std::int64_t addSamples, std::int64_t addSamplesTotal, double addAA,
                                       double addBB, double addAB, double addA, double addB) {
  accumulateSamples(addSamples, addSamplesTotal);
  sumAA += addAA;
  sumBB += addBB;
  sumAB += addAB;
  sumA += addA;
  sumB += addB;
}

void WbRegCorrelationRatio::getRanges(double& rMin, double& rMax, double& mMin, double& mMax) const {
  rMin = refMin;
  rMax = refMax;
  mMin = modelMin;
  mMax = modelMax;
}

void WbRegCorrelationRatio::getLastMeanValues(double& a, double& b) const {
  a = meanA;
  b = meanB;
}
