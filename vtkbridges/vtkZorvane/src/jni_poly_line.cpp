// JNI functions of the Java class vtk.vtkPolyLineZorvane.
#include <jni.h>

#include <cstdio>
#include <vector>

#include "jni_common.h"
#include "vtkPolyLineZorvane.h"
#include "vtk_vtkPolyLineZorvane.h"
#include "zvjni/exceptions.h"

using zv::vtkbridge::boundary;

ZV_VTK_CLASS_EXPORTS(vtkPolyLineZorvane)

// Builds the poly line from x, y, z triples; values after the last whole
// triple are ignored.
JNIEXPORT void JNICALL Java_vtk_vtkPolyLineZorvane_create(JNIEnv* env, jobject object, jdoubleArray xyz) {
  boundary(env, "vtkPolyLineZorvane_create", 0, [&] {
    auto* line = zv::vtkbridge::vtkObjectOf<vtkPolyLineZorvane>(env, object);
    if (!line) {
      std::fputs("ERROR: vtkPolyLineZorvane_create: vtkObjectNotFound\n", stderr);
      return 0;
    }
    if (!xyz) {
      std::fputs("ERROR: vtkPolyLineZorvane_create: null array\n", stderr);
      return 0;
    }
    const jsize count = env->GetArrayLength(xyz) / 3;
    std::vector<double> coordinates(static_cast<size_t>(count) * 3);
    env->GetDoubleArrayRegion(xyz, 0, count * 3, coordinates.data());
    if (zv::jni::clearException(env)) {
      std::fputs("ERROR: vtkPolyLineZorvane_create: could not read the coordinates\n", stderr);
      return 0;
    }
    line->create(count, coordinates.data());
    return 0;
  });
}
