// The optimizer settings of a registration run worked out from the reference
// geometry, and the caller's overrides of them. Plain computation.
#pragma once

#include <ostream>

#include "wblib/WbBox.h"
#include "wblib/WbVec.h"

namespace zv::qrn {

struct OptimizerSettings {
  WbVec2f step;      // initial and final optimizer step, mm
  WbVec3i coarsest;  // coarsest resampling of the reference per axis
};

// From the reference's box (mm, first to last voxel centre) and dims as
// handed in: a coarsest resampling that brings the smallest voxel size to 8
// times itself on anisotropic volumes (dims / 30 otherwise), an initial step
// of a fifth of the largest extent, a final step of a sixth of a voxel.
OptimizerSettings computeDefaultOptimizerSettings(const WbBox3f& box, const WbVec3i& dims);

// Replaces the step pair when both of the caller's values are greater than 0,
// and the coarsest resampling when all three are; null counts as absent. Each
// replacement is logged with the computed values it replaces.
void applyOverrides(OptimizerSettings& settings, const float* step, const int* coarsest, std::ostream& log);

}  // namespace zv::qrn
