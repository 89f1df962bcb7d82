// vtkImageImportZorvane: a vtkImageImport that assembles a volume slice by
// slice in a buffer of its own, hands that buffer to the importer, and gives
// single slices back. The importer's geometry and scalar type are set through
// the inherited vtkImageImport setters; this class only manages the voxels.
//
// Every operation checks its indices and byte counts against the prepared
// volume and returns 0 on success, -1 on refusal (with a message on the
// standard error stream). A refused operation leaves the object as it was.
#pragma once

#include <cstdint>

#include <vtkImageImport.h>

#include "vtkZorvaneExport.h"

class VTKZORVANE_EXPORT vtkImageImportZorvane : public vtkImageImport {
 public:
  // Element kind of the slices: 1 bytes, 4 ints, anything else 2-byte shorts.
  enum DataSize { BYTE = 1, SHORT = 2, INT = 4 };

  static vtkImageImportZorvane* New();
  vtkTypeMacro(vtkImageImportZorvane, vtkImageImport);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  // Allocates a volume of z slices of x * y elements. A buffer held from an
  // earlier call is released first (the importer is detached from it).
  int prepareImportBuffer(int x, int y, int z, DataSize dataSize);
  // Copies byteCount bytes (at most one slice) to the start of a slice.
  int addSlice(int slice, int64_t byteCount, const void* data);
  int copyImage(int from, int to);
  int swapImages(int a, int b);
  // Hands the buffer to the importer: given away (the importer frees it) when
  // giveAway != 0, otherwise lent. Refused when the importer's data extent
  // needs more bytes than the buffer holds.
  int importAll(int giveAway);
  // Detaches the importer and frees the buffer; harmless when repeated.
  int cleanMemory();
  // A new copy (new char[]) of one slice of the imported volume, or null when
  // nothing is imported or the slice does not exist. The caller delete[]s it.
  void* getSlice(int slice);

  int getX() const { return this->X; }
  int getY() const { return this->Y; }
  int getDataTypeSize() const { return this->ElementSize; }

 protected:
  vtkImageImportZorvane() = default;
  ~vtkImageImportZorvane() override;

  // Address of a slice inside the buffer, or null.
  void* getSlicePointer(int slice);

 private:
  vtkImageImportZorvane(const vtkImageImportZorvane&) = delete;
  void operator=(const vtkImageImportZorvane&) = delete;

  int64_t sliceBytes() const;
  bool hasBuffer(const char* function) const;
  bool checkSlice(const char* function, int slice) const;

  char* Buffer = nullptr;  // new[]; owned until given to the importer
  int X = 0;
  int Y = 0;
  int Z = 0;
  int ElementSize = 2;
  int Imported = 0;
};

extern "C" VTKZORVANE_EXPORT void* vtkImageImportZorvane_Typecast(void* object, const char* name);
