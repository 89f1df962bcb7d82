#ifndef WBALIGNKIT_WBREGMEANSQUAREDDIFFERENCE_H
#define WBALIGNKIT_WBREGMEANSQUAREDDIFFERENCE_H

#include "wbalignkit/WbRegMetric.h"

// Minus the mean squared difference of the pairs, divided by the overlap
// factor. Every offered pair is counted.
class WBALIGNKIT_EXPORT WbRegMeanSquaredDifference : public WbRegMetric {
 public:
  WbRegMeanSquaredDifference(float threshold, double maxCoverage);

  WbRegMetric* clone() const override;
  void reset() override;
  double getResult() override;
  double getResultFor2DModel(std::int64_t modelSamples) override;
  void getState(WbRegMetric* other) const override;
  void increment(double referenceValue, double modelValue) override;
  void decrement(double referenceValue, double modelValue) override;
  // Both 0: this metric has no entropies.
  void getMarginalEntropies(double& reference, double& model) const override;

  // Adds partial counts and a partial sum (minus the squared differences).
  void accumulate(std::int64_t samples, std::int64_t samplesTotal, double sum);

 protected:
  WbRegMeanSquaredDifference(std::int64_t samples, std::int64_t samplesTotal, double maxCoverage, float threshold,
                             double sum);

  double sum;  // minus the sum of squared differences
};

// Minus the fraction of pairs whose two values differ, divided by the
// overlap factor.
class WBALIGNKIT_EXPORT WbRegLabelDifference : public WbRegMeanSquaredDifference {
 public:
  WbRegLabelDifference(float threshold, double maxCoverage);

  WbRegMetric* clone() const override;
  void increment(double referenceValue, double modelValue) override;
  void decrement(double referenceValue, double modelValue) override;

 protected:
  WbRegLabelDifference(std::int64_t samples, std::int64_t samplesTotal, double maxCoverage, float threshold,
                       double sum);
};

#endif
