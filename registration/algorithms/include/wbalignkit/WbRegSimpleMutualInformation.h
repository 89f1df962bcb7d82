#ifndef WBALIGNKIT_WBREGSIMPLEMUTUALINFORMATION_H
#define WBALIGNKIT_WBREGSIMPLEMUTUALINFORMATION_H

#include "wbalignkit/WbRegMutualInformation.h"

// Mutual information H(reference) + H(model) - H(joint), in nats, times the
// overlap factor.
class WBALIGNKIT_EXPORT WbRegSimpleMutualInformation : public WbRegMutualInformation {
 public:
  WbRegSimpleMutualInformation(WbPrimType refType, WbPrimType modelType, double refMin, double refMax, double modelMin,
                               double modelMax, int refBins, int modelBins, float threshold, double maxCoverage);
  WbRegSimpleMutualInformation(const WbRegSimpleMutualInformation&) = default;
  WbRegSimpleMutualInformation& operator=(const WbRegSimpleMutualInformation&) = default;

  WbRegMetric* clone() const override;
  double getResult() override;
  double getResultFor2DModel(std::int64_t modelSamples) override;

 private:
  // The result with the overlap factor given.
  double value(double factor) const;
};

#endif
