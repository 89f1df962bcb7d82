// vtkDicomImageImportZorvane: a vtkImageImport whose pixels come from its Java
// peer at the moment the pipeline asks for data. The peer announces itself
// once (setDicomImage); each execution then calls the peer's short[]
// getShortArray() and makes a copy of the shorts the output's scalars, with
// the importer's data extent and number of components.
//
// The class answers as its base (GetClassName is "vtkImageImport"). Any
// thread may run the pipeline: a thread the JVM does not know is attached as a
// daemon, so it never keeps the JVM from exiting.
#pragma once

#include <jni.h>

#include <vtkImageImport.h>

#include "vtkZorvaneExport.h"
#include "zvjni/global_ref.h"

class VTKZORVANE_EXPORT vtkDicomImageImportZorvane : public vtkImageImport {
 public:
  static vtkDicomImageImportZorvane* New();

  // Records the peer whose getShortArray supplies the pixels, replacing (and
  // releasing) an earlier one.
  void setDicomImage(JNIEnv* env, jobject peer);

 protected:
  vtkDicomImageImportZorvane() = default;
  ~vtkDicomImageImportZorvane() override = default;

  void ExecuteDataWithInformation(vtkDataObject* output, vtkInformation* outInfo) override;

 private:
  vtkDicomImageImportZorvane(const vtkDicomImageImportZorvane&) = delete;
  void operator=(const vtkDicomImageImportZorvane&) = delete;

  zv::jni::GlobalRef<jobject> DicomImage;
  jmethodID GetShortArrayId = nullptr;
  JavaVM* JavaVm = nullptr;
};

extern "C" VTKZORVANE_EXPORT void* vtkDicomImageImportZorvane_Typecast(void* object, const char* name);
