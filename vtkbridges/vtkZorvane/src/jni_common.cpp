#include "jni_common.h"

#include <vtkJavaUtil.h>

#include "zvjni/exceptions.h"
#include "zvjni/local_ref.h"
#include "zvjni/utf_string.h"

namespace zv::vtkbridge {

vtkObjectBase* vtkObjectBaseOf(JNIEnv* env, jobject object) {
  if (!object) return nullptr;
  // VTK's lookup reads the field vtkId of whatever object it is given: make
  // sure the object has one.
  zv::jni::LocalRef<jclass> base(env, env->FindClass("vtk/vtkObjectBase"));
  if (!base) {
    zv::jni::clearException(env);
    return nullptr;
  }
  if (!env->IsInstanceOf(object, base.get())) return nullptr;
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
