#ifndef WBALIGNKIT_WBREGNORMMUTUALINFORMATION_H
#define WBALIGNKIT_WBREGNORMMUTUALINFORMATION_H

#include "wbalignkit/WbRegMutualInformation.h"

// Normalised mutual information (H(reference) + H(model)) / H(joint), times
// the overlap factor. It lies between 1 and 2; a joint histogram with all
// its weight in one entry (H(joint) = 0) gives the minimum, 1.
class WBALIGNKIT_EXPORT WbRegNormMutualInformation : public WbRegMutualInformation {
 public:
  WbRegNormMutualInformation(WbPrimType refType, WbPrimType modelType, double refMin, double refMax, double modelMin,
                             double modelMax, int refBins, int modelBins, float threshold, double maxCoverage);
  WbRegNormMutualInformation(const WbRegNormMutualInformation&) = default;
  WbRegNormMutualInformation& operator=(const WbRegNormMutualInformation&) = default;

  WbRegMetric* clone() const override;
  double getResult() override;
  double getResultFor2DModel(std::int64_t modelSamples) override;

 private:
  // The result with the overlap factor given.
  double value(double factor) const;
};

#endif
