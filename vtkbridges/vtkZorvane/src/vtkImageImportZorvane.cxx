#include "vtkImageImportZorvane.h"

#include "one_voxel.h"
#include "scalar_layout.h"
#include "wblib/WbMemory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

#include <vtkAOSDataArrayTemplate.h>
#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkDataArray.h>
#include <vtkErrorCode.h>
#include <vtkImageData.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkSmartPointer.h>

vtkStandardNewMacro(vtkImageImportZorvane);

namespace {

constexpr const char* kNoBuffer = "ERROR: _prepareImportBuffer should be called first\n";

int elementSizeOf(int dataSize) {
  return dataSize == vtkImageImportZorvane::BYTE ? 1 : dataSize == vtkImageImportZorvane::INT ? 4 : 2;
}

// Whole mebibytes, rounded up, so a request of a few bytes does not read "0 MB".
long long megabytes(long double bytes) {
  constexpr long double mb = 1024.0L * 1024.0L;
  return static_cast<long long>((bytes + mb - 1) / mb);
}

// The storage object (vtkBuffer) of an array of T values. It lives as long as
// any array that may point into it (arrays that VTK shallow-copies share it),
// and it stays the same object whatever pointer VTK gives it later.
//
// VTK 9.1 gives no access to it: this reads the protected member Buffer of
// vtkAOSDataArrayTemplate, through a pointer to member taken in a derived
// class (no object of that class is made). The public route, a free function
// installed with SetArrayFreeFunction that lets the share go, was not taken:
// VTK keeps that function when it replaces the pointer with memory of its own
// (see shareBlockAs), so the function would later receive VTK's memory, which
// it cannot tell from the block, and it receives a bare pointer, with no way
// to find the share it should let go.
template <typename T>
struct StorageOf : vtkAOSDataArrayTemplate<T> {
  static vtkBuffer<T>* of(vtkAOSDataArrayTemplate<T>* array) {
    vtkBuffer<T>* vtkAOSDataArrayTemplate<T>::*storage = &StorageOf::Buffer;
    return array->*storage;
  }
};

// Points the array at the block's voxels, which VTK never frees, and ties one
// share of the block to the array's storage: it goes when VTK destroys the
// storage, whatever VTK did to the pointer meanwhile.
//
// VTK replaces the pointer with memory of its own when it reallocates
// (AllocateScalars over a larger extent, Initialize then Allocate,
// SetNumberOfTuples beyond the size). VTK 9.1 frees such memory only when the
// storage has no malloc function: with the default one kept, SetVoidArray(p,
// n, 1) then Initialize() and Allocate(60) leaks the 60 values (the sanitizer
// build's leak check shows it), and a free function set on the array would
// receive VTK's pointer instead of the block's.
template <typename T>
bool shareBlockAs(vtkDataArray* array, const zv::vtkbridge::VoxelBlock& block, vtkIdType values) {
  auto* typed = vtkAOSDataArrayTemplate<T>::FastDownCast(array);
  if (!typed) return false;
  vtkBuffer<T>* storage = StorageOf<T>::of(typed);
  typed->SetVoidArray(block.data(), values, 1);
  storage->SetMallocFunction(nullptr);
  vtkNew<vtkCallbackCommand> owner;
  owner->SetClientData(new zv::vtkbridge::VoxelBlock(block));
  owner->SetClientDataDeleteCallback([](void* held) { delete static_cast<zv::vtkbridge::VoxelBlock*>(held); });
  storage->AddObserver(vtkCommand::DeleteEvent, owner);
  return true;
}

// False when the array is not a plain array of its type.
bool shareBlock(vtkDataArray* array, const zv::vtkbridge::VoxelBlock& block, vtkIdType values) {
  switch (array->GetDataType()) {
    vtkTemplateMacro(return shareBlockAs<VTK_TT>(array, block, values));
    default:
      return false;
  }
}

// A new named array of `type` (unsigned 8-bit values for a type that is not
// one of fixed-size numbers) with `components` components and no tuples.
vtkSmartPointer<vtkDataArray> newScalars(int type, int components, const char* name) {
  vtkSmartPointer<vtkDataArray> scalars = vtkSmartPointer<vtkDataArray>::Take(
      vtkDataArray::CreateDataArray(zv::vtkbridge::fixedValueBytes(type) ? type : VTK_UNSIGNED_CHAR));
  scalars->SetNumberOfComponents(components);
  scalars->SetName(name);
  return scalars;
}

}  // namespace

vtkImageImportZorvane::~vtkImageImportZorvane() { this->cleanMemory(); }

void vtkImageImportZorvane::PrintSelf(ostream& os, vtkIndent indent) {
  this->Superclass::PrintSelf(os, indent);
  os << indent << "Slices: " << this->X << " x " << this->Y << " x " << this->Z << ", element size "
     << this->ElementSize << "\n";
  os << indent << "Buffer: " << (this->Buffer ? "held" : "none") << "\n";
  os << indent << "Imported: " << (this->Imported ? 1 : 0) << "\n";
}

int64_t vtkImageImportZorvane::sliceBytes() const {
  return static_cast<int64_t>(this->X) * this->Y * this->ElementSize;
}

bool vtkImageImportZorvane::hasBuffer(const char*) const {
  if (this->Buffer) return true;
  std::fputs(kNoBuffer, stderr);
  return false;
}

bool vtkImageImportZorvane::checkSlice(const char* function, int slice) const {
  if (slice >= 0 && slice < this->Z) return true;
  std::fprintf(stderr, "ERROR: vtkImageImportZorvane::%s: slice %d outside 0..%d\n", function, slice, this->Z - 1);
  return false;
}

bool vtkImageImportZorvane::extentFits(const char* function, std::size_t held) {
  const int type = this->GetDataScalarType();
  const int valueBytes = zv::vtkbridge::fixedValueBytes(type);
  if (valueBytes == 0) {
    if (function)
      std::fprintf(stderr, "ERROR: vtkImageImportZorvane::%s: scalar type %d is not a type of fixed-size numbers\n",
                   function, type);
    return false;
  }
  const int64_t values = zv::vtkbridge::extentValueCount(this->GetDataExtent(), this->GetNumberOfScalarComponents());
  const long double needed = values < 0 ? 0.0L : values * static_cast<long double>(valueBytes);
  if (needed <= static_cast<long double>(held)) return true;
  if (function)
    std::fprintf(stderr, "ERROR: vtkImageImportZorvane::%s: the data extent needs %.0Lf bytes, the slices hold %.0Lf\n",
                 function, needed, static_cast<long double>(held));
  return false;
}

int vtkImageImportZorvane::prepareImportBuffer(int x, int y, int z, DataSize dataSize) {
  this->cleanMemory();
  this->X = x;
  this->Y = y;
  this->Z = z;
  this->ElementSize = elementSizeOf(dataSize);
  if (x <= 0 || y <= 0 || z <= 0) {
    std::fprintf(stderr, "ERROR: vtkImageImportZorvane::prepareImportBuffer: invalid size %d x %d x %d\n", x, y, z);
    return -1;
  }
  const std::optional<std::size_t> bytes = wbVolumeBytes(WbVec3i(x, y, z), static_cast<std::size_t>(this->ElementSize));
  if (bytes && *bytes <= static_cast<std::size_t>(std::numeric_limits<vtkIdType>::max())) {
    this->Buffer = zv::vtkbridge::VoxelBlock::allocate(*bytes);
  }
  if (!this->Buffer) {
    // The size in the message only: computed in long double, it cannot wrap.
    const long double requested = static_cast<long double>(x) * y * z * this->ElementSize;
    std::fprintf(stderr, "ERROR: vtkImageImportZorvane::prepareImportBuffer: malloc: outOfMemory (requested %lld MB)\n",
                 megabytes(requested));
    return -1;
  }
  return 0;
}

void* vtkImageImportZorvane::getSlicePointer(int slice) {
  if (!this->Buffer || slice < 0 || slice >= this->Z) return nullptr;
  return this->Buffer.data() + slice * this->sliceBytes();
}

int vtkImageImportZorvane::addSlice(int slice, int64_t byteCount, const void* data) {
  if (!this->hasBuffer("addSlice") || !this->checkSlice("addSlice", slice)) return -1;
  if (byteCount < 0 || byteCount > this->sliceBytes() || (byteCount > 0 && !data)) {
    std::fprintf(stderr, "ERROR: vtkImageImportZorvane::addSlice: %lld bytes do not fit a slice of %lld bytes\n",
                 static_cast<long long>(byteCount), static_cast<long long>(this->sliceBytes()));
    return -1;
  }
  if (byteCount > 0) std::memcpy(this->getSlicePointer(slice), data, static_cast<size_t>(byteCount));
  return 0;
}

int vtkImageImportZorvane::copyImage(int from, int to) {
  if (!this->hasBuffer("copyImage") || !this->checkSlice("copyImage", from) || !this->checkSlice("copyImage", to))
    return -1;
  if (from != to)
    std::memcpy(this->getSlicePointer(to), this->getSlicePointer(from), static_cast<size_t>(this->sliceBytes()));
  return 0;
}

int vtkImageImportZorvane::swapImages(int a, int b) {
  if (!this->hasBuffer("swapImages") || !this->checkSlice("swapImages", a) || !this->checkSlice("swapImages", b))
    return -1;
  if (a != b) {
    char* pa = static_cast<char*>(this->getSlicePointer(a));
    char* pb = static_cast<char*>(this->getSlicePointer(b));
    std::swap_ranges(pa, pa + this->sliceBytes(), pb);
  }
  return 0;
}

int vtkImageImportZorvane::importAll(int giveAway) {
  if (!this->hasBuffer("importAll")) return -1;
  // The importer reads its data extent from the block: that must lie inside it.
  if (!this->extentFits("importAll", this->Buffer.bytes())) return -1;
  this->Imported = this->Buffer;
  if (giveAway) this->Buffer.reset();
  // The importer never frees the block: this object and the output arrays own it.
  this->SetImportVoidPointer(this->Imported.data(), 1);
  return 0;
}

int vtkImageImportZorvane::cleanMemory() {
  if (this->Imported) {
    this->SetImportVoidPointer(nullptr, 1);
    this->Imported.reset();
  }
  this->Buffer.reset();
  return 0;
}

void* vtkImageImportZorvane::getSlice(int slice) {
  if (!this->Imported) return nullptr;
  const char* source = static_cast<const char*>(this->GetImportVoidPointer());
  if (!source || source != this->Imported.data()) {
    std::fputs("ERROR: Impossible to retrieve data from zorvane\n", stderr);
    return nullptr;
  }
  if (!this->checkSlice("getSlice", slice)) return nullptr;
  const size_t bytes = static_cast<size_t>(this->sliceBytes());
  char* copy = new (std::nothrow) char[bytes];
  if (!copy) {
    std::fprintf(stderr, "ERROR: vtkImageImportZorvane::getSlice: outOfMemory (requested %lld MB)\n", megabytes(bytes));
    return nullptr;
  }
  std::memcpy(copy, source + slice * this->sliceBytes(), bytes);
  return copy;
}

bool vtkImageImportZorvane::baseImports() {
  const void* pointer = this->GetImportVoidPointer();
  return pointer && pointer != this->Imported.data();
}

bool vtkImageImportZorvane::refusesExecution(const char* function) {
  // The geometry may have changed since importAll, and nothing may be
  // imported any more.
  if (!this->extentFits(function, this->Imported ? this->Imported.bytes() : 0)) return true;
  return this->GetNumberOfScalarComponents() < 1;
}

int vtkImageImportZorvane::RequestInformation(vtkInformation* request, vtkInformationVector** inputs,
                                              vtkInformationVector* outputs) {
  if (!this->Superclass::RequestInformation(request, inputs, outputs)) return 0;
  // Decided again, with its message, when the data pass refuses.
  if (!this->baseImports() && this->refusesExecution(nullptr))
    zv::vtkbridge::announceOneVoxel(outputs->GetInformationObject(0), this->GetDataScalarType(),
                                    this->GetNumberOfScalarComponents());
  return 1;
}

void vtkImageImportZorvane::ExecuteDataWithInformation(vtkDataObject* output, vtkInformation* outInfo) {
  // A pointer set through the inherited setters is the base class's business.
  if (this->baseImports()) {
    this->Superclass::ExecuteDataWithInformation(output, outInfo);
    return;
  }
  this->InvokeExecuteDataCallbacks();
  vtkImageData* image = vtkImageData::SafeDownCast(output);
  if (!image) return;
  const int type = this->GetDataScalarType();
  const int components = this->GetNumberOfScalarComponents();
  const char* name = this->GetScalarArrayName();
  const auto refuse = [&] {
    zv::vtkbridge::giveOneVoxel(image, type, components, name);
    if (!zv::vtkbridge::oneVoxelAnswers(outInfo)) this->SetErrorCode(vtkErrorCode::UserError);
  };
  if (this->refusesExecution("ExecuteData")) {
    refuse();
    return;
  }
  const int64_t values = zv::vtkbridge::extentValueCount(this->GetDataExtent(), components);
  vtkSmartPointer<vtkDataArray> scalars = newScalars(type, components, name);
  // An empty extent is an empty output; otherwise the array shares the block.
  if (values > 0 && !shareBlock(scalars, this->Imported, values)) {
    std::fprintf(stderr, "ERROR: vtkImageImportZorvane::ExecuteData: no plain array for scalar type %d\n", type);
    refuse();
    return;
  }
  image->SetExtent(this->GetDataExtent());
  image->GetPointData()->SetScalars(scalars);
}
