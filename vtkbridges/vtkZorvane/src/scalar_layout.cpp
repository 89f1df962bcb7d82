#include "scalar_layout.h"

#include <cstring>
#include <limits>

#include <vtkSetGet.h>
#include <vtkType.h>

namespace zv::vtkbridge {

ScalarExport planScalarExport(int vtkType, int components, int64_t voxels) {
  ScalarExport plan;
  if (voxels < 0 || components < 1) return plan;
  plan.elements = voxels;
  switch (vtkType) {
    case VTK_DOUBLE:
      plan.kind = JavaArrayKind::Double;
      plan.sourceBytes = voxels * 8;
      break;
    case VTK_SHORT:
    case VTK_UNSIGNED_SHORT:
      plan.kind = JavaArrayKind::Short;
      plan.sourceBytes = voxels * 2;
      break;
    case VTK_CHAR:
    case VTK_UNSIGNED_CHAR:
      if (components == 1) {
        plan.kind = JavaArrayKind::Byte;
        plan.sourceBytes = voxels;
      } else if (components == 3) {
        plan.kind = JavaArrayKind::Int;
        plan.sourceBytes = voxels * 3;
        plan.packRgb = true;
      }
      break;
    case VTK_FLOAT:
      plan.kind = JavaArrayKind::Float;
      plan.sourceBytes = voxels * 4;
      break;
    case VTK_INT:
      plan.kind = JavaArrayKind::Int;
      plan.sourceBytes = voxels * 4;
      break;
    default:
      break;
  }
  if (plan.kind == JavaArrayKind::None) plan.elements = 0;
  return plan;
}

void packRgb(const uint8_t* rgb, int64_t voxels, int32_t* out) {
  for (int64_t i = 0; i < voxels; ++i) {
    const uint8_t bytes[4] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 0};
    std::memcpy(&out[i], bytes, 4);
  }
}

int fixedValueBytes(int vtkType) {
  // VTK's list of the numeric types it keeps in plain arrays.
  switch (vtkType) {
    vtkTemplateMacro(return static_cast<int>(sizeof(VTK_TT)));
    default:
      return 0;
  }
}

int64_t extentValueCount(const int extent[6], int components) {
  if (components < 1) return -1;
  int64_t count = components;
  for (int axis = 0; axis < 3; ++axis) {
    const int64_t n = static_cast<int64_t>(extent[2 * axis + 1]) - extent[2 * axis] + 1;
    if (n < 1) return -1;
    count = count > std::numeric_limits<int64_t>::max() / n ? std::numeric_limits<int64_t>::max() : count * n;
  }
  return count;
}

}  // namespace zv::vtkbridge
