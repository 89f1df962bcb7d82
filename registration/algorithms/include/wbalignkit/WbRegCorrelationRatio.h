#ifndef WBALIGNKIT_WBREGCORRELATIONRATIO_H
#define WBALIGNKIT_WBREGCORRELATIONRATIO_H

#include "wbalignkit/WbRegMetric.h"

// The absolute correlation of the value pairs, times the overlap factor. A
// pair counts when refMin <= a <= refMax and modelMin <= b <= modelMax (a
// value that is not a number fails). The sums are kept about running
// offsets meanA, meanB, which every getResult moves to the current means and
// which survive reset, so that they stay centred as the transform changes.
// A set of pairs whose reference or model values do not vary has
// correlation 0: a variance within the rounding of the sums it comes from
// (about n ulps of the sum of squares) counts as none. The correlation is
// kept within [0, 1].
class WBALIGNKIT_EXPORT WbRegCorrelationRatio : public WbRegMetric {
 public:
  WbRegCorrelationRatio(double refMin, double refMax, double modelMin, double modelMax, float threshold,
                        double maxCoverage);
  WbRegCorrelationRatio(const WbRegCorrelationRatio&) = default;
  WbRegCorrelationRatio& operator=(const WbRegCorrelationRatio&) = default;

  WbRegMetric* clone() const override;
  void reset() override;
  // f |rho|. The offsets move to the means of this evaluation and the sums
  // are re-centred on them, so a second call gives the same answer.
  double getResult() override;
  double getResultFor2DModel(std::int64_t modelSamples) override;
  void getState(WbRegMetric* other) const override;
  void increment(double referenceValue, double modelValue) override;
  void decrement(double referenceValue, double modelValue) override;
  // Both 0: this metric has no entropies.
  void getMarginalEntropies(double& reference, double& model) const override;

  // Adds partial counts and sums built as increment would build them (the
  // values taken relative to getLastMeanValues).
  void accumulate(std::int64_t samples, std::int64_t samplesTotal, double sumAA, double sumBB, double sumAB,
                  double sumA, double sumB);
  void getRanges(double& refMin, double& refMax, double& modelMin, double& modelMax) const;
  void getLastMeanValues(double& meanA, double& meanB) const;

 protected:
  WbRegCorrelationRatio(std::int64_t samples, std::int64_t samplesTotal, double refMin, double refMax, double modelMin,
                        double modelMax, double maxCoverage, float threshold, double sumAA, double sumBB, double sumAB,
                        double sumA, double sumB, double meanA, double meanB);

 private:
  // |rho| of the counted pairs; moves the offsets and re-centres the sums.
  double absoluteCorrelation();

  double sumAA, sumBB, sumAB, sumA, sumB;
  double refMin, refMax, modelMin, modelMax;
  double meanA, meanB;
};

#endif
