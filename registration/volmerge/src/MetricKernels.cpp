// The 36 instances of the metric kernels: one per pair of the voxel types
// the registration serves, all made here from wblib's list of those types.
#include "MetricKernels.h"

#include "CorrelationKernel.h"
#include "MutualInformationKernel.h"
#include "wblib/WbVoxelTypes.h"

static_assert(WbRegistrationVoxelTypes::size == 6, "the kernels serve six voxel types, 36 pairs");

template <class R, class M>
void dispatchMetricKernel(const R* reference, const M* model, const KernelGrid& grid, WbRegMetric* metric,
                          KernelWorkspace& workspace, int threads) {
  if (auto* correlation = dynamic_cast<WbRegCorrelationRatio*>(metric))
    accumulateCorrelationSums(reference, model, grid, correlation, workspace, threads);
  else if (auto* information = dynamic_cast<WbRegMutualInformation*>(metric))
    accumulateJointHistogram(reference, model, grid, information, workspace, threads);
}

bool isKernelVoxelType(WbPrimType type) {
  return wbVoxelTypeIndex<WbRegistrationVoxelTypes>(type) >= 0;
}

bool runMetricKernel(const WbTypedPointer& reference, const WbTypedPointer& model, const KernelGrid& grid,
                     WbRegMetric* metric, KernelWorkspace& workspace, int threads) {
  // The reference's type first, then the model's, each in the list's order.
  return wbVisitVoxelTypePair<WbRegistrationVoxelTypes>(reference.type(), model.type(), [&](auto r, auto m) {
    using R = typename decltype(r)::type;
    using M = typename decltype(m)::type;
    dispatchMetricKernel(static_cast<const R*>(reference.pointer()), static_cast<const M*>(model.pointer()), grid,
                         metric, workspace, threads);
  });
}
