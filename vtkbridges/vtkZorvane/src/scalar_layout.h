// Layout decisions of the scalar transfers between VTK and Java, kept apart
// from JNI so they can be tested as tables: which Java array the scalars of an
// image become, how many bytes that reads, and how many values an importer's
// extent holds.
#pragma once

#include <cstdint>

namespace zv::vtkbridge {

enum class JavaArrayKind { None, Byte, Short, Int, Float, Double };

struct ScalarExport {
  JavaArrayKind kind = JavaArrayKind::None;  // None: the type is not handed over
  int64_t elements = 0;                      // length of the Java array
  int64_t sourceBytes = 0;                   // bytes read from the scalars
  bool packRgb = false;                      // three 8-bit components per int
};

// The Java array for an image of `voxels` voxels whose scalars have the VTK
// type vtkType and `components` components. Every type but the three-component
// 8-bit one hands over the first `voxels` scalar values in memory order.
ScalarExport planScalarExport(int vtkType, int components, int64_t voxels);

// One int per voxel whose bytes 0, 1, 2 in memory order are the voxel's three
// components and byte 3 is 0. rgb holds 3 * voxels bytes.
void packRgb(const uint8_t* rgb, int64_t voxels, int32_t* out);

// The size of one value of the VTK scalar type vtkType when VTK stores that
// type as a plain array of fixed-size numbers (char to double, the 64-bit
// integers and vtkIdType included), else 0 (bits, strings, variants,
// objects, codes VTK does not know).
int fixedValueBytes(int vtkType);

// The number of scalar values of an extent (x0, x1, y0, y1, z0, z1) with the
// given components, or -1 when the extent is empty or components < 1;
// INT64_MAX when the count does not fit.
int64_t extentValueCount(const int extent[6], int components);

}  // namespace zv::vtkbridge
