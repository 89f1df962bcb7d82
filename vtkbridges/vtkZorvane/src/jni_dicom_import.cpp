// JNI functions of the Java class vtk.vtkDicomImageImportZorvane.
#include <jni.h>

#include <cstdio>

#include "jni_common.h"
#include "vtkDicomImageImportZorvane.h"
#include "vtk_vtkDicomImageImportZorvane.h"
#include "zvjni/utf_string.h"

using zv::vtkbridge::boundary;

JNIEXPORT jlong JNICALL Java_vtk_vtkDicomImageImportZorvane_VTKInit(JNIEnv* env, jobject) {
  return boundary(env, "vtkDicomImageImportZorvane_VTKInit", jlong{0},
                  [] { return static_cast<jlong>(reinterpret_cast<intptr_t>(vtkDicomImageImportZorvane::New())); });
}

JNIEXPORT jstring JNICALL Java_vtk_vtkDicomImageImportZorvane_GetClassName_10(JNIEnv* env, jobject object) {
  return boundary(env, "vtkDicomImageImportZorvane_GetClassName", jstring{nullptr},
                  [&] { return zv::vtkbridge::className(env, object); });
}

JNIEXPORT jint JNICALL Java_vtk_vtkDicomImageImportZorvane_IsA_11(JNIEnv* env, jobject object, jstring name) {
  return boundary(env, "vtkDicomImageImportZorvane_IsA", jint{0},
                  [&] { return zv::vtkbridge::isA(env, object, name); });
}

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
