// vtkDicomImageImportZorvane: a vtkImageImport whose pixels come from a pixel
// source at the moment the pipeline asks for data. Each execution makes an
// array of shorts for the importer's data extent and number of components and
// has the source fill it; the filled array becomes the output's scalars. The
// Java peer supplies its source from the JNI side (notifyImageAvailable), so
// the class itself knows nothing of Java.
//
// The class answers as its base (GetClassName is "vtkImageImport").
#pragma once

#include <cstdint>
#include <functional>

#include <vtkImageImport.h>

#include "vtkZorvaneExport.h"

class VTKZORVANE_EXPORT vtkDicomImageImportZorvane : public vtkImageImport {
 public:
  // Fills `count` shorts at `into` (x fastest, components interleaved) and
  // returns true, or writes its own message and returns false. It runs on the
  // thread that executes the pipeline.
  using PixelSource = std::function<bool(int16_t* into, int64_t count)>;

  static vtkDicomImageImportZorvane* New();
  void PrintSelf(ostream& os, vtkIndent indent) override;

  // Replaces the source of the pixels (an empty one: none).
  void setPixelSource(PixelSource source);
  bool hasPixelSource() const { return static_cast<bool>(this->Source); }

 protected:
  vtkDicomImageImportZorvane() = default;
  ~vtkDicomImageImportZorvane() override = default;

  void ExecuteDataWithInformation(vtkDataObject* output, vtkInformation* outInfo) override;

 private:
  vtkDicomImageImportZorvane(const vtkDicomImageImportZorvane&) = delete;
  void operator=(const vtkDicomImageImportZorvane&) = delete;

  PixelSource Source;
};

extern "C" VTKZORVANE_EXPORT void* vtkDicomImageImportZorvane_Typecast(void* object, const char* name);
