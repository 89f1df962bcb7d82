#ifndef VOLMERGE_METRICKERNELS_H
#define VOLMERGE_METRICKERNELS_H

#include "KernelGrid.h"
#include "volmerge/RunSettings.h"
#include "wblib/WbPrimType.h"

class WbRegMetric;

// One metric kernel, made for a metric and a pair of voxel types: it reads
// `reference` and `model` as voxels of those types and `metric` as the
// metric's class (WbRegCorrelationRatio for the correlation ratio,
// WbRegMutualInformation for the mutual-information choices), and adds the
// level's pairs to the metric, which the caller has reset.
using MetricKernel = void (*)(const void* reference, const void* model, const KernelGrid& grid, WbRegMetric* metric,
                              KernelWorkspace& workspace, int threads);

// The kernel for the metric and the two voxel types, picked once by the
// caller (the functional, when it is made); null when either type is not
// one the kernels serve (Uint8, Int16, Uint16, Int32, Float, Double).
MetricKernel metricKernel(RegistrationMetric metric, WbPrimType reference, WbPrimType model);

// True for the voxel types the kernels serve.
bool isKernelVoxelType(WbPrimType type);

#endif
