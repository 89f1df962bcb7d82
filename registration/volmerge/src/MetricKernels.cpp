// The metric kernels: for each metric class, one instance per pair of the
// voxel types the registration serves, all made here from wblib's list of
// those types.
#include "MetricKernels.h"

#include "CorrelationKernel.h"
#include "MutualInformationKernel.h"
#include "wblib/WbVoxelTypes.h"

static_assert(WbRegistrationVoxelTypes::size == 6, "the kernels serve six voxel types, 36 pairs per metric");

namespace {

template <class R, class M>
void correlationKernel(const void* reference, const void* model, const KernelGrid& grid, WbRegMetric* metric,
                       KernelWorkspace& workspace, int threads) {
  accumulateCorrelationSums(static_cast<const R*>(reference), static_cast<const M*>(model), grid,
                            static_cast<WbRegCorrelationRatio*>(metric), workspace, threads);
}

template <class R, class M>
void histogramKernel(const void* reference, const void* model, const KernelGrid& grid, WbRegMetric* metric,
                     KernelWorkspace& workspace, int threads) {
  accumulateJointHistogram(static_cast<const R*>(reference), static_cast<const M*>(model), grid,
                           static_cast<WbRegMutualInformation*>(metric), workspace, threads);
}

}  // namespace

MetricKernel metricKernel(RegistrationMetric metric, WbPrimType reference, WbPrimType model) {
  MetricKernel kernel = nullptr;
  wbVisitVoxelTypePair<WbRegistrationVoxelTypes>(reference, model, [&](auto r, auto m) {
    using R = typename decltype(r)::type;
    using M = typename decltype(m)::type;
    kernel = metric == RegistrationMetric::CorrelationRatio ? &correlationKernel<R, M> : &histogramKernel<R, M>;
  });
  return kernel;
}

bool isKernelVoxelType(WbPrimType type) {
  return wbVoxelTypeIndex<WbRegistrationVoxelTypes>(type) >= 0;
}
