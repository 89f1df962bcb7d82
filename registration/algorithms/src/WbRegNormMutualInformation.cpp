#include "wbalignkit/WbRegNormMutualInformation.h"

WbRegNormMutualInformation::WbRegNormMutualInformation(WbPrimType refType, WbPrimType modelType, double refMin,
                                                       double refMax, double modelMin, double modelMax, int refBins,
                                                       int modelBins, float threshold, double maxCoverage)
    : WbRegMutualInformation(refType, modelType, refMin, refMax, modelMin, modelMax, refBins, modelBins, threshold,
                             maxCoverage) {}

WbRegMetric* WbRegNormMutualInformation::clone() const {
  auto* copy = new WbRegNormMutualInformation(*this);
  copy->clearGrid();
  return copy;
}

double WbRegNormMutualInformation::value(double factor) const {
  double reference, model, joint;
  getMarginalEntropies(reference, model);
  getJointEntropy(joint);
  // All weight in one entry: no information shared, the least value, 1.
  if (!(joint > 0.0)) return factor;
  return (reference + model) * factor / joint;
}

double WbRegNormMutualInformation::getResult() {
  if (samples == 0) return EmptyResult;
  return value(overlapFactor());
}

double WbRegNormMutualInformation::getResultFor2DModel(std::int64_t modelSamples) {
  if (samples == 0 || modelSamples == 0) return EmptyResult;
  return value(overlapFactor2D(modelSamples));
}
