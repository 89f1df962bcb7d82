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

  // Announces what the data pass will deliver: the importer's geometry, as
  // the base does, or one voxel of shorts when the execution is refused
  // before the source is asked (no source, an empty data extent).
  int RequestInformation(vtkInformation* request, vtkInformationVector** inputs,
                         vtkInformationVector* outputs) override;
  // Fills the output from the source. A refusal leaves one voxel of 0 and a
  // message; one the information pass could not announce (the source or the
  // allocation failed) also fails the request, so that no filter downstream
  // reads the extent it was promised.
  void ExecuteDataWithInformation(vtkDataObject* output, vtkInformation* outInfo) override;

 private:
  vtkDicomImageImportZorvane(const vtkDicomImageImportZorvane&) = delete;
  void operator=(const vtkDicomImageImportZorvane&) = delete;

  // The number of components delivered: at least one.
  int componentsOut();
  // Whether an execution is refused without asking the source; the message
  // is written when `report`.
  bool refusesBeforeFetching(bool report);

  PixelSource Source;
};

extern "C" VTKZORVANE_EXPORT void* vtkDicomImageImportZorvane_Typecast(void* object, const char* name);
