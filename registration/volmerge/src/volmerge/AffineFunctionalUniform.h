#ifndef VOLMERGE_AFFINEFUNCTIONALUNIFORM_H
#define VOLMERGE_AFFINEFUNCTIONALUNIFORM_H

#include <memory>

#include "volmerge/RunSettings.h"
#include "wbalignkit/WbRegFunctional.h"
#include "wblib/WbDArray.h"
#include "wblib/WbMat4.h"

class AffineTransform;
class TypedData;
class WbRegMetric;
class WbRegOptimizerCallback;
class WbRegParametricTransform;
struct KernelGrid;
struct KernelWorkspace;

// The cost function of one resolution level of the affine registration:
// the metric's result over every voxel of the reference level, each voxel
// carried into the model level through the transform's current placement
// and paired with the model's trilinear sample there. Larger is better;
// an evaluation with no pair (no overlap, or a degenerate placement) gives
// the metric's empty value, -1000.
//
// The per-voxel work runs on at most `numThreads` threads of the functional's
// worker team (the registration's thread among them): the reference is cut
// into chunks of slices that the team hands out to whichever thread comes
// free, each chunk's correlation sums in a record of their own, or each
// thread's mutual-information weights in an integer joint histogram of its
// own. The records are added in chunk order and the integer histograms are
// exact, so every evaluation gives the same bits whatever the thread count
// and whichever thread took which chunk. The kernel is picked once, when the
// functional is made, from the run settings' metric and the two levels'
// voxel types.
// The working storage (histograms, partial sums) is allocated at the first
// evaluation and kept for the functional's life.
//
// Voxel types served on either side: Uint8, Int16, Uint16, Int32, Float,
// Double. Any other pair evaluates to 0.0 without touching the metric.
//
// The functional owns the metric (deleted with it), which must be of the
// class the settings' metric names: WbRegCorrelationRatio for the
// correlation ratio, a WbRegMutualInformation for the others (anything
// else is refused with std::invalid_argument). The transform, the callback
// and the two level volumes are not owned and must outlive it.
// Used on one thread (the registration's) only.
class AffineFunctionalUniform : public WbRegFunctional {
public:
  // `numThreads` below 1 is taken as 1. The settings give the metric's
  // kind and the parameters the gradient estimate holds fixed. modelSize
  // becomes the model level's box extents.
  AffineFunctionalUniform(WbRegParametricTransform* transform, WbRegMetric* metric, WbRegOptimizerCallback* callback,
                          TypedData* referenceLevel, TypedData* modelLevel, int numThreads,
                          const RunSettings& settings);
  ~AffineFunctionalUniform() override;

  // f0 = evaluate(), then one central difference per active parameter that
  // is not fixed: gradient[j] = f(p + step c_j) - f(p - step c_j), c_j the
  // transform's parameterStep, kept when `keepAll` or a probe beats f0,
  // else 0; fixed parameters give 0 unevaluated. An interrupt from the
  // callback zeroes the whole gradient and ends the loop. Every existing
  // entry of `gradient` is overwritten; it must hold the active count.
  // Returns f0.
  double estimateGradient(WbDVector<double>& gradient, double step, bool keepAll) override;
  // Unless frozen, the AffineTransform writes the placement of its current
  // parameters into the model volume (applyToModel); then evaluateMetric.
  double evaluate() override;
  // The transform the functional evaluates; the affine view of it (null for
  // any other kind) is taken here once, not per evaluation.
  void setTransform(WbRegParametricTransform* transform) override;

  // Hands the model level's grid to the metric and rebuilds the matrix from
  // model box coordinates to continuous model voxel indices.
  virtual void initMetric();
  // The metric's result over the reference level for the placement the
  // transform (or, when frozen, the model volume itself) holds now. 0.0
  // when the transform is not an AffineTransform, the model has no voxels
  // or a voxel type is not served.
  virtual double evaluateMetric();

  // Frozen: evaluate leaves the model's placement alone and evaluateMetric
  // reads it from the model volume.
  void setFrozen(bool frozen) { this->frozen = frozen; }
  bool isFrozen() const { return frozen; }
  int getNumThreads() const { return numThreads; }
  int getRegistrationDimension() const { return settings.dimension; }
  const RunSettings& getRunSettings() const { return settings; }
  TypedData* getReferenceLevel() const { return referenceLevel; }
  TypedData* getModelLevel() const { return modelLevel; }

private:
  bool frozen;
  AffineTransform* affine;  // the transform, when it is an AffineTransform
  TypedData* referenceLevel;
  TypedData* modelLevel;
  WbMat4<double> modelIndexMatrix;
  int numThreads;
  RunSettings settings;
  // The metric kernel of the two levels' voxel types (null: a type not served).
  void (*kernel)(const void*, const void*, const KernelGrid&, WbRegMetric*, KernelWorkspace&, int);
  // The grid handed to the metric's init (it keeps the pointers).
  int metricDims[3];
  float metricBox[6];
  std::unique_ptr<KernelWorkspace> workspace;
};

#endif
