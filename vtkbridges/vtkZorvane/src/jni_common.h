// What the JNI functions of vtkZorvane share: finding the VTK object of a
// Java object of the vtk package, the class-name functions every class of the
// library exports, and the one boundary of each export.
#pragma once

#include <jni.h>

#include <cstdint>
#include <cstdio>

#include <vtkObjectBase.h>

#include "zvjni/guarded.h"

namespace zv::vtkbridge {

// The VTK object behind a Java object, or null when the Java object is null,
// is not a vtk.vtkObjectBase, or holds no VTK object (it was deleted).
vtkObjectBase* vtkObjectBaseOf(JNIEnv* env, jobject object);

// The VTK object as a T, or null when there is none or it is of another class.
template <typename T>
T* vtkObjectOf(JNIEnv* env, jobject object) {
  return dynamic_cast<T*>(vtkObjectBaseOf(env, object));
}

// The shared class-name functions: the VTK object's class name as a Java
// string, and its IsA answer for a name (0 when there is no object or name).
jstring className(JNIEnv* env, jobject object);
jint isA(JNIEnv* env, jobject object, jstring name);

// Runs an export's body; a C++ failure in it (out of memory included) is
// written to the standard error stream with the export's name and gives
// `failed` instead.
template <typename Result, typename Body>
Result boundary(JNIEnv* env, const char* function, Result failed, Body&& body) noexcept {
  return zv::jni::guarded(env, std::forward<Body>(body), [&](const zv::jni::CaughtFailure& failure) {
    std::fprintf(stderr, "ERROR: %s: %s\n", function, failure.what);
    std::fflush(stderr);
    return failed;
  });
}

// The address of a new object of a class, for VTKInit.
template <typename T>
jlong newObject(JNIEnv* env, const char* function) noexcept {
  return boundary(env, function, jlong{0}, [] { return static_cast<jlong>(reinterpret_cast<intptr_t>(T::New())); });
}

}  // namespace zv::vtkbridge

// The three exports every class of the library has: VTKInit (a new object)
// and the shared class-name functions GetClassName_0 and IsA_1.
#define ZV_VTK_CLASS_EXPORTS(cls)                                                                                     \
  JNIEXPORT jlong JNICALL Java_vtk_##cls##_VTKInit(JNIEnv* env, jobject) {                                            \
    return zv::vtkbridge::newObject<cls>(env, #cls "_VTKInit");                                                       \
  }                                                                                                                   \
  JNIEXPORT jstring JNICALL Java_vtk_##cls##_GetClassName_10(JNIEnv* env, jobject object) {                           \
    return zv::vtkbridge::boundary(env, #cls "_GetClassName", jstring{nullptr},                                       \
                                   [&] { return zv::vtkbridge::className(env, object); });                            \
  }                                                                                                                   \
  JNIEXPORT jint JNICALL Java_vtk_##cls##_IsA_11(JNIEnv* env, jobject object, jstring name) {                         \
    return zv::vtkbridge::boundary(env, #cls "_IsA", jint{0}, [&] { return zv::vtkbridge::isA(env, object, name); }); \
  }
