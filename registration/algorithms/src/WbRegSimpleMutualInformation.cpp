#include "wbalignkit/WbRegSimpleMutualInformation.h"

WbRegSimpleMutualInformation::WbRegSimpleMutualInformation(WbPrimType refType, WbPrimType modelType, double refMin,
                                                           double refMax, double modelMin, double modelMax, int refBins,
                                                           int modelBins, float threshold, double maxCoverage)
    : WbRegMutualInformation(refType, modelType, refMin, refMax, modelMin, modelMax, refBins, modelBins, threshold,
                             maxCoverage) {}

WbRegMetric* WbRegSimpleMutualInformation::clone() const {
  auto* copy = new WbRegSimpleMutualInformation(*this);
  copy->clearGrid();
  return copy;
}

double WbRegSimpleMutualInformation::value(double factor) const {
  double reference, model, joint;
  getMarginalEntropies(reference, model);
  getJointEntropy(joint);
  return (reference + model - joint) * factor;
}

double WbRegSimpleMutualInformation::getResult() {
  if (samples == 0) return EmptyResult;
  return value(overlapFactor());
}

double WbRegSimpleMutualInformation::getResultFor2DModel(std::int64_t modelSamples) {
  if (samples == 0 || modelSamples == 0) return EmptyResult;
  return value(overlapFactor2D(modelSamples));
}
