// vtkImageImportZorvane: a vtkImageImport that assembles a volume slice by
// slice in a buffer of its own, hands that buffer to the importer, and gives
// single slices back. The importer's geometry and scalar type are set through
// the inherited vtkImageImport setters; this class only manages the voxels.
//
// Every operation checks its indices and byte counts against the prepared
// volume and returns 0 on success, -1 on refusal (with a message on the
// standard error stream). A refused operation leaves the object as it was,
// except a refused prepareImportBuffer, which leaves no buffer.
//
// The voxels are shared with the outputs: each execution makes an output
// array whose storage holds the imported block as long as it lives, so an
// output stays readable after a new prepare, a clean-up or the importer's end,
// and VTK may reallocate or share the array's storage as it does any other.
#pragma once

#include <cstdint>

#include <vtkImageImport.h>

#include "voxel_block.h"
#include "vtkZorvaneExport.h"

class VTKZORVANE_EXPORT vtkImageImportZorvane : public vtkImageImport {
 public:
  // Element kind of the slices: 1 bytes, 4 ints, anything else 2-byte shorts.
  enum DataSize { BYTE = 1, SHORT = 2, INT = 4 };
  // Whether a size code from the caller is one of the table's: 1 bytes, 2 and
  // 3 shorts, 4 ints. Only these may be turned into a DataSize.
  static bool isDataSizeCode(int code) { return code >= 1 && code <= 4; }

  static vtkImageImportZorvane* New();
  vtkTypeMacro(vtkImageImportZorvane, vtkImageImport);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  // Allocates a volume of z slices of x * y elements. The sizes are stored
  // first and a buffer held from an earlier call is let go (the importer is
  // detached from it), so after a refusal the object holds no buffer.
  int prepareImportBuffer(int x, int y, int z, DataSize dataSize);
  // Copies byteCount bytes (at most one slice) to the start of a slice.
  int addSlice(int slice, int64_t byteCount, const void* data);
  int copyImage(int from, int to);
  int swapImages(int a, int b);
  // Hands the buffer to the importer: given away (this object can no longer
  // write it; the importer and its outputs keep it) when giveAway != 0,
  // otherwise lent (it can still be written). Refused when the importer's
  // scalar type is not one of fixed-size numbers or its data extent needs
  // more bytes than the buffer holds; both are checked again at each
  // execution.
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

  // Announces what the data pass will deliver: the importer's geometry, or
  // the one voxel of a refused execution, so that a filter downstream asks
  // for no more than it gets.
  int RequestInformation(vtkInformation* request, vtkInformationVector** inputs,
                         vtkInformationVector* outputs) override;
  // The output's scalars share the imported block. An extent larger than the
  // block (or any extent once nothing is imported) and a scalar type that is
  // not one of fixed-size numbers give a one-voxel output of zeros in a new
  // array and a message instead; an empty extent gives an empty output. A
  // refusal the information pass did not announce fails the request.
  void ExecuteDataWithInformation(vtkDataObject* output, vtkInformation* outInfo) override;

 private:
  vtkImageImportZorvane(const vtkImageImportZorvane&) = delete;
  void operator=(const vtkImageImportZorvane&) = delete;

  int64_t sliceBytes() const;
  bool hasBuffer(const char* function) const;
  bool checkSlice(const char* function, int slice) const;
  // Whether the importer's data extent fits `held` bytes; otherwise a message
  // naming `function`, unless that is null.
  bool extentFits(const char* function, std::size_t held);
  // Whether a pointer set through the inherited setters is imported instead
  // of this object's block.
  bool baseImports();
  // Whether an execution now cannot hand out the imported block; the reason
  // is written as extentFits does.
  bool refusesExecution(const char* function);

  zv::vtkbridge::VoxelBlock Buffer;    // the block being assembled; empty once given away
  zv::vtkbridge::VoxelBlock Imported;  // the block the importer reads; empty when nothing is imported
  int X = 0;
  int Y = 0;
  int Z = 0;
  int ElementSize = 2;
};

extern "C" VTKZORVANE_EXPORT void* vtkImageImportZorvane_Typecast(void* object, const char* name);
