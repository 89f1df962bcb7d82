#ifndef WBALIGNKIT_WBREGMUTUALINFORMATION_H
#define WBALIGNKIT_WBREGMUTUALINFORMATION_H

#include "wbalignkit/WbRegMetric.h"
#include "wblib/WbDArray.h"
#include "wblib/WbPrimType.h"

// The base of the joint-histogram metrics: the bin layout of each axis, the
// partial-volume update of the joint histogram, and the entropies.
//
// Bin layout of an axis (requested counts below 1 are raised to 1): for
// integer voxel types the bounds are rounded to whole values and the count
// fitted to the integer range (one bin per value when the range is smaller
// than the count, else bins of a whole width); other types keep bounds and
// count. Then scale = (bins - 1) / (max - min), or 0 with one bin when the
// bounds are equal, and one more bin is added. A value v lies at the bin
// coordinate (v - min) * scale, from 0 at the lower bound to bins - 2 at the
// upper bound; values below the range fall on bin 0 and values beyond it on
// the last bin.
//
// Each pair spreads weight 1 over the four entries around its two bin
// coordinates (reference bin i, model bin j at index i * modelBins + j).
class WBALIGNKIT_EXPORT WbRegMutualInformation : public WbRegMetric {
 public:
  // Non-finite bounds, or a layout whose histogram would exceed 2^31 - 1
  // entries, are refused with std::invalid_argument.
  WbRegMutualInformation(WbPrimType refType, WbPrimType modelType, double refMin, double refMax, double modelMin,
                         double modelMax, int refBins, int modelBins, float threshold, double maxCoverage);
  WbRegMutualInformation(const WbRegMutualInformation&) = default;
  WbRegMutualInformation& operator=(const WbRegMutualInformation&) = default;
  ~WbRegMutualInformation() override;

  void reset() override;
  // Copies the counters and the histogram into `other`, which must be a
  // mutual-information metric with the same bin counts (otherwise
  // std::invalid_argument).
  void getState(WbRegMetric* other) const override;
  void increment(double referenceValue, double modelValue) override;
  void decrement(double referenceValue, double modelValue) override;
  // H(reference) and H(model) in nats from the histogram's row and column
  // sums; both 0 when no pair was counted.
  void getMarginalEntropies(double& reference, double& model) const override;

  // The layout and the number of histogram entries, as parallel evaluators
  // need them.
  void getParams(double& refMin, double& refScale, double& modelMin, double& modelScale, int& refBins, int& modelBins,
                 int& histogramSize) const;
  void getNumBins(int& refBins, int& modelBins) const;
  // The metric's own histogram, for adding per-thread histograms into it.
  WbDVector<double>* getHistogram() { return &histogram; }
  // Adds to both counters; the histogram is left alone.
  void accumulate(std::int64_t samples, std::int64_t samplesTotal) { accumulateSamples(samples, samplesTotal); }

 protected:
  WbRegMutualInformation(WbPrimType refType, WbPrimType modelType, std::int64_t samples, std::int64_t samplesTotal,
                         double maxCoverage, float threshold, double refMin, double refMax, double modelMin,
                         double modelMax, WbDVector<double> histogram, int refBins, int modelBins, double refScale,
                         double modelScale);

  // H(joint) in nats; 0 when no pair was counted.
  void getJointEntropy(double& joint) const;
  // The layout of one axis: `bins` arrives as the requested count, `min` as
  // the lower bound; both become the layout's (before the added bin).
  static void init1D(WbPrimType type, int& bins, double& min, double& scale, double max);

  WbPrimType refType;
  WbPrimType modelType;
  WbDVector<double> histogram;
  double refMin;
  double refScale;
  double modelMin;
  double modelScale;
  double refMax;
  double modelMax;
  int refBins;
  int modelBins;

 private:
  void update(double referenceValue, double modelValue, double sign);
};

#endif
