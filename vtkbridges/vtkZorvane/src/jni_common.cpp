#include "jni_common.h"

#include <vtkJavaUtil.h>

#include "zvjni/exceptions.h"
#include "zvjni/local_ref.h"
#include "zvjni/utf_string.h"

namespace zv::vtkbridge {

namespace {

// The class vtk.vtkObjectBase, looked up once when the library is loaded
// (by the class loader of the class that loads it) and kept as a global
// reference until it is unloaded.
jclass objectBaseClass = nullptr;

}  // namespace

vtkObjectBase* vtkObjectBaseOf(JNIEnv* env, jobject object) {
  if (!object || !objectBaseClass) return nullptr;
  // VTK's lookup reads the field vtkId of whatever object it is given: make
  // sure the object has one.
  if (!env->IsInstanceOf(object, objectBaseClass)) return nullptr;
  void* pointer = vtkJavaGetPointerFromObject(env, object);
  if (zv::jni::clearException(env)) return nullptr;
  return static_cast<vtkObjectBase*>(pointer);
}

jstring className(JNIEnv* env, jobject object) {
  vtkObjectBase* vtkObject = vtkObjectBaseOf(env, object);
  if (!vtkObject) return nullptr;
  return zv::jni::newJavaString(env, vtkObject->GetClassName());
}

jint isA(JNIEnv* env, jobject object, jstring name) {
  vtkObjectBase* vtkObject = vtkObjectBaseOf(env, object);
  zv::jni::UtfChars text(env, name);
  if (!vtkObject || !text.c_str()) return 0;
  return vtkObject->IsA(text.c_str());
}

}  // namespace zv::vtkbridge

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
  JNIEnv* env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) return JNI_ERR;
  zv::jni::LocalRef<jclass> base(env, env->FindClass("vtk/vtkObjectBase"));
  if (base) zv::vtkbridge::objectBaseClass = static_cast<jclass>(env->NewGlobalRef(base.get()));
  if (!zv::vtkbridge::objectBaseClass) {
    zv::jni::clearException(env);
    // Without it no Java object can be matched with its VTK object.
    std::fputs("ERROR: vtkZorvane: class vtk.vtkObjectBase not found\n", stderr);
  }
  return JNI_VERSION_1_6;
}

JNIEXPORT void JNICALL JNI_OnUnload(JavaVM* vm, void*) {
  JNIEnv* env = nullptr;
  if (zv::vtkbridge::objectBaseClass && vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) == JNI_OK)
    env->DeleteGlobalRef(zv::vtkbridge::objectBaseClass);
  zv::vtkbridge::objectBaseClass = nullptr;
}
