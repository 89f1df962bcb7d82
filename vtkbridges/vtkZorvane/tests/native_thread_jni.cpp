// Test support: a VTK pipeline updated on a native thread, the way a
// rendering or worker thread of the application runs it.
#include <jni.h>

#include <thread>

#include <vtkAlgorithm.h>
#include <vtkJavaUtil.h>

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
