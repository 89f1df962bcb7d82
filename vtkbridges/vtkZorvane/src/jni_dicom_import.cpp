// JNI functions of the Java class vtk.vtkDicomImageImportZorvane.
#include <jni.h>

#include <cstdio>

#include "jni_common.h"
#include "vtkDicomImageImportZorvane.h"
#include "vtk_vtkDicomImageImportZorvane.h"
#include "zvjni/utf_string.h"

using zv::vtkbridge::boundary;

ZV_VTK_CLASS_EXPORTS(vtkDicomImageImportZorvane)

JNIEXPORT jint JNICALL Java_vtk_vtkDicomImageImportZorvane_IsTypeOf_10(JNIEnv* env, jobject, jstring name) {
  return boundary(env, "vtkDicomImageImportZorvane_IsTypeOf", jint{0}, [&]() -> jint {
    zv::jni::UtfChars text(env, name);
    return text.c_str() ? vtkImageImport::IsTypeOf(text.c_str()) : 0;
  });
}

JNIEXPORT void JNICALL Java_vtk_vtkDicomImageImportZorvane_notifyImageAvailable(JNIEnv* env, jobject object) {
  boundary(env, "vtkDicomImageImportZorvane_notifyImageAvailable", 0, [&] {
    auto* importer = zv::vtkbridge::vtkObjectOf<vtkDicomImageImportZorvane>(env, object);
    if (!importer) {
      std::fputs("vtkDicomImageImportZorvane_notifyImageAvailable: object not found!", stderr);
      return 0;
    }
    importer->setDicomImage(env, object);
    return 0;
  });
}
