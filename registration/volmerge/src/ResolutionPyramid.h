#ifndef VOLMERGE_RESOLUTIONPYRAMID_H
#define VOLMERGE_RESOLUTIONPYRAMID_H

#include <vector>

#include "wblib/WbBox.h"
#include "wblib/WbVec.h"

// The arithmetic of the registration's resolution pyramid: which
// downsampling factors each level applies to the reference and the model.
// Level 0 is the finest (factors 1, 1, 1); the volumes themselves are made
// by the engine.

struct PyramidLevelFactors {
  WbVec3i reference;
  WbVec3i model;
};

// The voxel size of a volume from its box (first and last voxel centre) and
// dims: extent (in float) / (n - 1), the divisor 1 when n < 2.
WbVec3d pyramidVoxelSize(const WbBoundingBox& box, const WbVec3i& dims);

// The axes ordered for the pyramid: order[2] is the coarsest axis (or the
// axis `registrationDimension` an in-plane run leaves out), order[0] the
// finest of the others. False, order untouched, for a negative dimension.
bool pyramidAxisOrder(const WbVec3d& voxelSize, int registrationDimension, int order[3]);

// The factor lists from the finest level to the coarsest. The reference's
// coarsest factors per axis are `coarsest`; an in-plane run's left-out axis
// is set to 1 there (written back). Anisotropic voxels are evened out first
// by coarsening the finest axes; then all axes are coarsened together by
// `sampleFactor` per level (a last step of up to sampleFactor^1.5 is taken
// at once). The model's factors give its levels about the reference level's
// voxel size. Empty for a negative registration dimension; a coarsest
// factor below 1 must not be given.
std::vector<PyramidLevelFactors> planPyramid(const WbVec3d& referenceVoxelSize, const WbVec3d& modelVoxelSize,
                                             WbVec3i& coarsest, int sampleFactor, int registrationDimension,
                                             bool localizer);

// The dims of a level: n / factor rounded up, per axis.
WbVec3i pyramidLevelDims(const WbVec3i& dims, const WbVec3i& factors);

#endif
