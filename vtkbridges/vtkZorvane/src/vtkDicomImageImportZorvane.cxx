#include "vtkDicomImageImportZorvane.h"

#include <chrono>
#include <cstdio>

#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkShortArray.h>

#include "scalar_layout.h"
#include "zvjni/attach_guard.h"
#include "zvjni/exceptions.h"
#include "zvjni/local_ref.h"

vtkDicomImageImportZorvane* vtkDicomImageImportZorvane::New() {
  auto* object = new vtkDicomImageImportZorvane;
  object->InitializeObjectBase();
  return object;
}

void vtkDicomImageImportZorvane::setDicomImage(JNIEnv* env, jobject peer) {
  JavaVM* vm = nullptr;
  if (env->GetJavaVM(&vm) != JNI_OK) {
    zv::jni::clearException(env);
    std::fputs("vtkDicomImageImportZorvane::setDicomImage: could not find the Java VM", stderr);
    return;
  }
  zv::jni::GlobalRef<jobject> image(env, peer);
  if (!image) {
    std::fputs("vtkDicomImageImportZorvane::setDicomImage: could not create global ref", stderr);
    return;
  }
  jmethodID method = nullptr;
  zv::jni::LocalRef<jclass> cls(env, env->GetObjectClass(peer));
  if (!cls) {
    zv::jni::clearException(env);
    std::fputs("vtkDicomImageImportZorvane::setDicomImage: could not find class", stderr);
  } else {
    method = env->GetMethodID(cls.get(), "getShortArray", "()[S");
    if (!method) {
      zv::jni::clearException(env);
      std::fputs("vtkDicomImageImportZorvane::setDicomImage: could not find method", stderr);
    }
  }
  this->JavaVm = vm;
  this->DicomImage = std::move(image);
  this->GetShortArrayId = method;
}

void vtkDicomImageImportZorvane::ExecuteDataWithInformation(vtkDataObject* output, vtkInformation*) {
  this->InvokeExecuteDataCallbacks();
  vtkImageData* image = vtkImageData::SafeDownCast(output);
  if (!image) return;
  const int components = this->GetNumberOfScalarComponents() > 0 ? this->GetNumberOfScalarComponents() : 1;
  image->SetExtent(0, 0, 0, 0, 0, 0);
  image->AllocateScalars(VTK_SHORT, components);

  if (!this->JavaVm || !this->DicomImage || !this->GetShortArrayId) {
    std::fputs("Error: vtkDicomImageImportZorvane.ExecuteData: dicomImage not set\n", stderr);
    return;
  }
  // The local references of this execution (the array) go with the guard's frame.
  zv::jni::AttachGuard thread(this->JavaVm);
  JNIEnv* env = thread.env();
  if (!env) {
    std::fputs("Error: vtkDicomImageImportZorvane.ExecuteData: could not find JNIEnv\n", stderr);
    return;
  }
  zv::jni::LocalRef<jshortArray> pixels(
      env, static_cast<jshortArray>(env->CallObjectMethod(this->DicomImage.get(), this->GetShortArrayId)));
  if (zv::jni::clearException(env)) {
    std::fputs("Error: vtkDicomImageImportZorvane.ExecuteData: getShortArray threw an exception\n", stderr);
    return;
  }
  if (!pixels) {
    std::fputs("Error: vtkDicomImageImportZorvane.ExecuteData: getShortArray returned NULL\n", stderr);
    return;
  }
  const int64_t values = zv::vtkbridge::extentValueCount(this->GetDataExtent(), components);
  if (values < 0) {
    std::fputs("Error: vtkDicomImageImportZorvane.ExecuteData: empty data extent\n", stderr);
    return;
  }
  const jsize length = env->GetArrayLength(pixels.get());
  if (values > length) {
    std::fprintf(stderr,
                 "Error: vtkDicomImageImportZorvane.ExecuteData: getShortArray returned %d values, %lld needed\n",
                 static_cast<int>(length), static_cast<long long>(values));
    return;
  }
  vtkNew<vtkShortArray> scalars;
  scalars->SetNumberOfComponents(components);
  if (!scalars->Allocate(values)) {
    std::fprintf(stderr, "Error: vtkDicomImageImportZorvane.ExecuteData: could not allocate bytes:%lld\n",
                 static_cast<long long>(values) * 2);
    return;
  }
  scalars->SetNumberOfTuples(values / components);
  const auto start = std::chrono::steady_clock::now();
  env->GetShortArrayRegion(pixels.get(), 0, static_cast<jsize>(values), scalars->GetPointer(0));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  if (zv::jni::clearException(env)) {
    std::fputs("Error: vtkDicomImageImportZorvane.ExecuteData: could not get short array elements:\n", stderr);
    return;
  }
  std::fprintf(stderr, "time=%d,",
               static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
  image->SetExtent(this->GetDataExtent());
  scalars->SetName(image->GetPointData()->GetScalars()->GetName());
  image->GetPointData()->SetScalars(scalars);
}
