#include "wbalignkit/WbRegMutualInformation.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>

namespace {

// Integer bounds are converted to 64-bit integers; beyond this they could
// not be.
constexpr double IntegerBoundLimit = 9.0e18;

// One bin pair and its weights along an axis for the bin coordinate x.
struct BinPair {
  int lo, hi;
  double wlo, whi;
};

inline BinPair binPair(double x, int bins) {
  // The coordinate is range-tested as a double before it becomes an index.
  if (!(x >= 0.0)) return {0, 1, 1.0, 0.0};  // below the range, or not a number
  if (x >= static_cast<double>(bins - 1)) return {bins - 2, bins - 1, 0.0, 1.0};
  const int i = static_cast<int>(x);
  const double f = x - i;
  return {i, i + 1, 1.0 - f, f};
}

}  // namespace

WbRegMutualInformation::WbRegMutualInformation(WbPrimType refType, WbPrimType modelType, double refMin, double refMax,
                                               double modelMin, double modelMax, int refBins, int modelBins,
                                               float threshold, double maxCoverage)
    : WbRegMetric(threshold, maxCoverage),
      refType(refType),
      modelType(modelType),
      refMin(refMin),
      refScale(0.0),
      modelMin(modelMin),
      modelScale(0.0),
      refMax(refMax),
      modelMax(modelMax),
      refBins(refBins),
      modelBins(modelBins) {
  if (!std::isfinite(refMin) || !std::isfinite(refMax) || !std::isfinite(modelMin) || !std::isfinite(modelMax))
    throw std::invalid_argument("WbRegMutualInformation: value bounds must be finite");
  init1D(refType, this->refBins, this->refMin, refScale, refMax);
  init1D(modelType, this->modelBins, this->modelMin, modelScale, modelMax);
  ++this->refBins;
  ++this->modelBins;
  const std::int64_t entries = static_cast<std::int64_t>(this->refBins) * this->modelBins;
  if (entries > std::numeric_limits<int>::max())
    throw std::invalid_argument("WbRegMutualInformation: too many histogram bins");
  histogram.resize(static_cast<int>(entries));
}

WbRegMutualInformation::WbRegMutualInformation(WbPrimType refType, WbPrimType modelType, std::int64_t samples,
                                               std::int64_t samplesTotal, double maxCoverage, float threshold,
                                               double refMin, double refMax, double modelMin, double modelMax,
                                               WbDVector<double> histogram, int refBins, int modelBins, double refScale,
                                               double modelScale)
    : WbRegMetric(samples, samplesTotal, maxCoverage, threshold),
      refType(refType),
      modelType(modelType),
      histogram(std::move(histogram)),
      refMin(refMin),
      refScale(refScale),
      modelMin(modelMin),
      modelScale(modelScale),
      refMax(refMax),
      modelMax(modelMax),
      refBins(refBins),
      modelBins(modelBins) {}

WbRegMutualInformation::~WbRegMutualInformation() = default;

void WbRegMutualInformation::init1D(WbPrimType type, int& bins, double& min, double& scale, double max) {
  if (bins < 1) bins = 1;
  if (type.isInteger()) {
    const double lo = std::floor(min + 0.5);
    const double hi = std::floor(max + 0.5);
    if (!(std::fabs(lo) < IntegerBoundLimit && std::fabs(hi) < IntegerBoundLimit))
      throw std::invalid_argument("WbRegMutualInformation: integer value bounds out of range");
    const std::int64_t ilo = static_cast<std::int64_t>(lo);
    const std::int64_t ihi = static_cast<std::int64_t>(hi);
    min = static_cast<double>(ilo);
    max = static_cast<double>(ihi);
    const std::int64_t range = ihi - ilo;
    if (range < bins) {
      bins = static_cast<int>(range + 1 < 1 ? 1 : range + 1);
    } else if (ihi > ilo) {
      const float width = std::floor(static_cast<float>(range) / static_cast<float>(bins) + 0.5f);
      const float count = static_cast<float>(range + 1) / width;
      if (!(count < 2147483520.0f)) throw std::invalid_argument("WbRegMutualInformation: too many histogram bins");
      bins = static_cast<int>(count);
      if (bins < 1) bins = 1;
    }
  }
  if (max == min) {
    bins = 1;
    scale = 0.0;
  } else {
    scale = static_cast<double>(bins - 1) / (max - min);
  }
}

void WbRegMutualInformation::reset() {
  resetSamples();
  histogram.fill(0.0);
}

void WbRegMutualInformation::update(double a, double b, double sign) {
  const BinPair r = binPair((a - refMin) * refScale, refBins);
  const BinPair m = binPair((b - modelMin) * modelScale, modelBins);
  double* h = histogram.data();
  h[r.lo * modelBins + m.lo] += sign * (r.wlo * m.wlo);
  h[r.hi * modelBins + m.lo] += sign * (r.whi * m.wlo);
  h[r.lo * modelBins + m.hi] += sign * (r.wlo * m.whi);
  h[r.hi * modelBins + m.hi] += sign * (r.whi * m.whi);
}

void WbRegMutualInformation::increment(double a, double b) {
  ++samplesTotal;
  update(a, b, 1.0);
  ++samples;
}

void WbRegMutualInformation::decrement(double a, double b) {
  --samplesTotal;
  update(a, b, -1.0);
  --samples;
}

void WbRegMutualInformation::getMarginalEntropies(double& reference, double& model) const {
  reference = 0.0;
  model = 0.0;
  if (samples <= 0) return;
  const double n = static_cast<double>(samples);
  const double* h = histogram.data();
  for (int i = 0; i < refBins; ++i) {
    double row = 0.0;
    for (int j = 0; j < modelBins; ++j) row += h[i * modelBins + j];
    const double p = row / n;
    if (p > 0.0) reference -= p * std::log(p);
  }
  for (int j = 0; j < modelBins; ++j) {
    double column = 0.0;
    for (int i = 0; i < refBins; ++i) column += h[i * modelBins + j];
    const double p = column / n;
    if (p > 0.0) model -= p * std::log(p);
  }
}

void WbRegMutualInformation::getJointEntropy(double& joint) const {
  joint = 0.0;
  if (samples <= 0) return;
  const double n = static_cast<double>(samples);
  for (int k = histogram.size() - 1; k >= 0; --k) {
    const double p = histogram[k] / n;
    if (p > 0.0) joint -= p * std::log(p);
  }
}

void WbRegMutualInformation::getState(WbRegMetric* other) const {
  auto* target = dynamic_cast<WbRegMutualInformation*>(other);
  if (target == nullptr)
    throw std::invalid_argument("WbRegMutualInformation::getState(): target is not a mutual-information metric");
  if (target->refBins != refBins || target->modelBins != modelBins)
    throw std::invalid_argument("WbRegMutualInformation::getState(): target has another bin layout");
  WbRegMetric::getState(other);
  target->histogram = histogram;
}

void WbRegMutualInformation::getParams(double& rMin, double& rScale, double& mMin, double& mScale, int& rBins,
                                       int& mBins, int& histogramSize) const {
  rMin = refMin;
  rScale = refScale;
  mMin = modelMin;
  mScale = modelScale;
  rBins = refBins;
  mBins = modelBins;
  histogramSize = histogram.size();
}

void WbRegMutualInformation::getNumBins(int& rBins, int& mBins) const {
  rBins = refBins;
  mBins = modelBins;
}
