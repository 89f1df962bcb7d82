// The two reader functions: the points of a cutter's output
// (vtk.vtkGetCutterData.getPoints) and the scalars of an image
// (vtk.vtkGetScalarPointer.getScalarData), each as a new Java array.
#include <jni.h>

#include <cstdio>
#include <vector>

#include <vtkCutter.h>
#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkImplicitFunction.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include "jni_common.h"
#include "scalar_layout.h"
#include "vtk_vtkGetCutterData.h"
#include "vtk_vtkGetScalarPointer.h"
#include "zvjni/array_ops.h"
#include "zvjni/checked_jsize.h"
#include "zvjni/new_array.h"

using zv::vtkbridge::boundary;
using zv::vtkbridge::JavaArrayKind;

namespace {

// Each message of the readers is followed by a flush, and the result is null.
jobject fail(const char* message) {
  std::fputs(message, stderr);
  std::fflush(stderr);
  return nullptr;
}

// A new Java array of `count` elements filled from `from`, or null.
template <typename Array>
jobject filledArray(JNIEnv* env, jsize count, const void* from, const char* noArray) {
  using Element = typename zv::jni::ArrayOps<Array>::Element;
  Array array = zv::jni::newArrayFrom<Array>(env, count, static_cast<const Element*>(from));
  return array ? array : fail(noArray);
}

jobject scalarData(JNIEnv* env, jobject imageObject) {
  constexpr const char* noJavaArray = "ERROR: vtkGetScalarPointer_getScalarData: null array returned by Java";
  auto* image = zv::vtkbridge::vtkObjectOf<vtkImageData>(env, imageObject);
  if (!image) return fail("ERROR: vtkGetScalarPointer_getScalarData: vtkObjectNotFound");
  vtkDataArray* scalars = image->GetPointData()->GetScalars();
  const void* values = image->GetScalarPointer();
  if (!scalars || !values) return fail("ERROR: vtkGetScalarPointer_getScalarData: null array returned by VTK");
  const int* dims = image->GetDimensions();
  const int64_t voxels = static_cast<int64_t>(dims[0]) * dims[1] * dims[2];
  const zv::vtkbridge::ScalarExport plan =
      zv::vtkbridge::planScalarExport(image->GetScalarType(), image->GetNumberOfScalarComponents(), voxels);
  if (plan.kind == JavaArrayKind::None) {
    std::fprintf(stderr, "ERROR: vtkGetScalarPointer_getScalarData: unexpected data type %s",
                 image->GetScalarTypeAsString());
    return fail("");
  }
  const int64_t held = static_cast<int64_t>(scalars->GetNumberOfValues()) * scalars->GetDataTypeSize();
  if (plan.sourceBytes > held) {
    std::fprintf(stderr, "ERROR: vtkGetScalarPointer_getScalarData: %lld bytes of scalars for %lld voxels",
                 static_cast<long long>(held), static_cast<long long>(voxels));
    return fail("");
  }
  const auto count = zv::jni::toJsize(plan.elements);
  if (!count) return fail("ERROR: vtkGetScalarPointer_getScalarData: too many voxels for a Java array");
  switch (plan.kind) {
    case JavaArrayKind::Double:
      return filledArray<jdoubleArray>(env, *count, values, noJavaArray);
    case JavaArrayKind::Short:
      return filledArray<jshortArray>(env, *count, values, noJavaArray);
    case JavaArrayKind::Byte:
      return filledArray<jbyteArray>(env, *count, values, noJavaArray);
    case JavaArrayKind::Float:
      return filledArray<jfloatArray>(env, *count, values, noJavaArray);
    case JavaArrayKind::Int:
      if (plan.packRgb) {
        std::vector<int32_t> packed(static_cast<size_t>(*count));
        zv::vtkbridge::packRgb(static_cast<const uint8_t*>(values), *count, packed.data());
        return filledArray<jintArray>(env, *count, packed.data(), noJavaArray);
      }
      return filledArray<jintArray>(env, *count, values, noJavaArray);
    case JavaArrayKind::None:
      break;
  }
  return nullptr;
}

jobject cutterPoints(JNIEnv* env, jobject cutterObject, jobject planeObject) {
  auto* cutter = zv::vtkbridge::vtkObjectOf<vtkCutter>(env, cutterObject);
  if (!cutter) return fail("ERROR: vtkGetCutterData: vtkObjectNotFound (cutter)");
  auto* plane = zv::vtkbridge::vtkObjectOf<vtkImplicitFunction>(env, planeObject);
  if (!plane) return fail("ERROR: vtkGetCutterData: vtkObjectNotFound (plane)");
  cutter->SetCutFunction(plane);
  cutter->Update();
  vtkPolyData* output = cutter->GetOutput();
  const int64_t points = output ? static_cast<int64_t>(output->GetNumberOfPoints()) : 0;
  std::fflush(stderr);
  const auto count = zv::jni::toJsize(points * 3);
  if (!count) return fail("ERROR: vtkGetCutterData: too many points for a Java array");
  std::vector<double> coordinates(static_cast<size_t>(*count));
  for (int64_t i = 0; i < points; ++i) output->GetPoint(i, &coordinates[static_cast<size_t>(3 * i)]);
  return filledArray<jdoubleArray>(env, *count, coordinates.data(),
                                   "ERROR: vtkGetCutterData: null array returned by Java");
}

}  // namespace

JNIEXPORT jdoubleArray JNICALL Java_vtk_vtkGetCutterData_getPoints(JNIEnv* env, jclass, jobject cutter, jobject plane) {
  return boundary(env, "vtkGetCutterData", jdoubleArray{nullptr},
                  [&] { return static_cast<jdoubleArray>(cutterPoints(env, cutter, plane)); });
}

JNIEXPORT jobject JNICALL Java_vtk_vtkGetScalarPointer_getScalarData(JNIEnv* env, jclass, jobject image) {
  return boundary(env, "vtkGetScalarPointer_getScalarData", jobject{nullptr}, [&] { return scalarData(env, image); });
}
