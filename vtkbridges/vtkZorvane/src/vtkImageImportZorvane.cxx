#include "vtkImageImportZorvane.h"

#include "scalar_layout.h"
#include "wblib/WbMemory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

#include <vtkDataArray.h>
#include <vtkImageData.h>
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
  const int64_t values = zv::vtkbridge::extentValueCount(this->GetDataExtent(), this->GetNumberOfScalarComponents());
  const long double needed =
      values < 0 ? 0.0L : values * static_cast<long double>(vtkDataArray::GetDataTypeSize(this->GetDataScalarType()));
  if (needed <= static_cast<long double>(held)) return true;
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

void vtkImageImportZorvane::ExecuteDataWithInformation(vtkDataObject* output, vtkInformation* outInfo) {
  // A pointer set through the inherited setters is the base class's business.
  if (!this->Imported || this->GetImportVoidPointer() != this->Imported.data()) {
    this->Superclass::ExecuteDataWithInformation(output, outInfo);
    return;
  }
  this->InvokeExecuteDataCallbacks();
  vtkImageData* image = vtkImageData::SafeDownCast(output);
  if (!image) return;
  const int type = this->GetDataScalarType();
  const int components = this->GetNumberOfScalarComponents();
  // The geometry may have changed since importAll.
  if (!this->extentFits("ExecuteData", this->Imported.bytes()) || components < 1) {
    image->SetExtent(0, 0, 0, 0, 0, 0);
    image->AllocateScalars(type, components < 1 ? 1 : components);
    vtkDataArray* single = image->GetPointData()->GetScalars();
    if (single) single->Fill(0);
    return;
  }
  const int64_t values = zv::vtkbridge::extentValueCount(this->GetDataExtent(), components);
  vtkSmartPointer<vtkDataArray> scalars = vtkSmartPointer<vtkDataArray>::Take(vtkDataArray::CreateDataArray(type));
  scalars->SetNumberOfComponents(components);
  scalars->SetName(this->GetScalarArrayName());
  // The array holds the block as one more owner and lets go of it through
  // the block's own release.
  scalars->SetVoidArray(this->Imported.share(), values, 0, vtkAbstractArray::VTK_DATA_ARRAY_USER_DEFINED);
  scalars->SetArrayFreeFunction(&zv::vtkbridge::VoxelBlock::releaseData);
  image->SetExtent(this->GetDataExtent());
  image->GetPointData()->SetScalars(scalars);
}
