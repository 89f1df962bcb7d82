#ifndef WBALIGNKIT_WBREGMETRIC_H
#define WBALIGNKIT_WBREGMETRIC_H

#include <cstdint>

#include "wbalignkit/WbAlignKitExport.h"

// A similarity metric over sample pairs (reference value, model value);
// larger is better. Each evaluation is reset(), then the pairs (one by one
// with increment, or as partial sums through the subclass's accumulate),
// then getResult(). Every result is -1000 when no pair was counted.
//
// The overlap factor f weighs a result by how many of the offered pairs were
// counted: with r = samples / samplesTotal and maxCoverage > 0, c = r /
// maxCoverage, and f = 1 when c >= threshold, else c / threshold; with
// maxCoverage <= 0, f = 1. The 2-D form takes r = samples / modelSamples and
// ignores maxCoverage. Correlation and mutual information are multiplied by
// f, the difference metrics divided by it.
//
// Not safe for concurrent use: parallel evaluators keep partial results per
// thread and add them in on one thread.
class WBALIGNKIT_EXPORT WbRegMetric {
 public:
  // The metric codes a registration stores; the code that picks the
  // correlation metric is CorrelationRatio, every other one picks normalised
  // mutual information.
  enum MetricType { NormMutualInformation = 0, NormMutualInformationAlt = 2, CorrelationRatio = 3 };

  static constexpr double EmptyResult = -1000.0;

  // The counters start at 0 and the grid is unset (null pointers, zeros).
  WbRegMetric(float threshold, double maxCoverage);
  WbRegMetric(const WbRegMetric&) = default;
  WbRegMetric& operator=(const WbRegMetric&) = default;
  virtual ~WbRegMetric();

  // A new metric of the same class and state (the grid not set), owned by
  // the caller.
  virtual WbRegMetric* clone() const = 0;
  // Zeroes the counters and accumulators.
  virtual void reset() = 0;
  virtual double getResult() = 0;
  // The same with the overlap ratio taken against `modelSamples`.
  virtual double getResultFor2DModel(std::int64_t modelSamples) = 0;
  // Copies the counters (and, in subclasses, the accumulators) into `other`,
  // which must be of the same class; otherwise std::invalid_argument.
  virtual void getState(WbRegMetric* other) const;
  virtual void increment(double referenceValue, double modelValue) = 0;
  // Removes a pair added before.
  virtual void decrement(double referenceValue, double modelValue) = 0;
  virtual void getMarginalEntropies(double& reference, double& model) const = 0;

  // Stores the grid: both pointers as given (the arrays are not copied), the
  // voxel size copied; computes the box extents.
  void init(int* dims, float* box, float voxelX, float voxelY, float voxelZ);

  std::int64_t getSamples() const { return samples; }
  std::int64_t getSamplesTotal() const { return samplesTotal; }
  void incrementSamplesTotal() { ++samplesTotal; }
  void decrementSamplesTotal() { --samplesTotal; }

 protected:
  WbRegMetric(std::int64_t samples, std::int64_t samplesTotal, double maxCoverage, float threshold);

  void accumulateSamples(std::int64_t addSamples, std::int64_t addSamplesTotal) {
    samples += addSamples;
    samplesTotal += addSamplesTotal;
  }
  void resetSamples() { samples = samplesTotal = 0; }
  // Forgets the sampling grid (a clone does not share it).
  void clearGrid();

  // The overlap factor f (3-D form) and its 2-D form.
  double overlapFactor() const;
  double overlapFactor2D(std::int64_t modelSamples) const;

  std::int64_t samples;       // pairs counted into the sums
  std::int64_t samplesTotal;  // pairs offered, counted or not
  double maxCoverage;         // above 0 enables the overlap factor
  float threshold;            // coverage ratio from which f is 1
  float* box;                 // sampling box (xmin, xmax, ...), not owned
  int* dims;                  // sampling grid, not owned
  float voxelSize[3];
  float boxExtent[3];
  int initialized;
};

#endif
