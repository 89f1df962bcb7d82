#ifndef VOLMERGE_METRICKERNELS_H
#define VOLMERGE_METRICKERNELS_H

#include "KernelGrid.h"
#include "wblib/WbPrimType.h"
#include "wblib/WbTypedPointer.h"

class WbRegMetric;

// The metric kernel of one voxel-type pair: the correlation sums when the
// metric is a WbRegCorrelationRatio (tried first), else the joint histogram
// when it is a WbRegMutualInformation (or derived); any other metric gets
// nothing. Instantiated for the 36 pairs of the served voxel types in
// MetricKernels.cpp.
template <class R, class M>
void dispatchMetricKernel(const R* reference, const M* model, const KernelGrid& grid, WbRegMetric* metric,
                          KernelWorkspace& workspace, int threads);

// True for the voxel types the kernels serve: Uint8, Int16, Uint16, Int32,
// Float and Double.
bool isKernelVoxelType(WbPrimType type);

// Runs dispatchMetricKernel for the element types of the two volumes,
// chosen by the reference's type, then the model's, in the order Uint8,
// Int16, Uint16, Int32, Float, Double. False, with nothing done, when
// either type is not served.
bool runMetricKernel(const WbTypedPointer& reference, const WbTypedPointer& model, const KernelGrid& grid,
                     WbRegMetric* metric, KernelWorkspace& workspace, int threads);

#endif
