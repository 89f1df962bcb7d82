// Test support: a VTK pipeline updated on a native thread, the way a
// rendering or worker thread of the application runs it, and objects made on
// the native side, the way a filter makes its output.
#include <jni.h>

#include <cstdint>
#include <thread>

#include <vtkAlgorithm.h>
#include <vtkJavaUtil.h>
#include <vtkObject.h>

#include "vtkzorvanetest_NativeThread.h"

JNIEXPORT jboolean JNICALL Java_vtkzorvanetest_NativeThread_update(JNIEnv* env, jclass, jobject algorithm) {
  if (!algorithm) return JNI_FALSE;
  auto* vtkAlgorithmObject =
      dynamic_cast<vtkAlgorithm*>(static_cast<vtkObjectBase*>(vtkJavaGetPointerFromObject(env, algorithm)));
  if (!vtkAlgorithmObject) return JNI_FALSE;
  std::thread worker([vtkAlgorithmObject] { vtkAlgorithmObject->Update(); });
  worker.join();
  return JNI_TRUE;
}

JNIEXPORT jlong JNICALL Java_vtkzorvanetest_NativeThread_newInstanceOf(JNIEnv* env, jclass, jobject object) {
  if (!object) return 0;
  auto* vtkObjectPointer =
      dynamic_cast<vtkObject*>(static_cast<vtkObjectBase*>(vtkJavaGetPointerFromObject(env, object)));
  return vtkObjectPointer ? static_cast<jlong>(reinterpret_cast<intptr_t>(vtkObjectPointer->NewInstance())) : 0;
}
