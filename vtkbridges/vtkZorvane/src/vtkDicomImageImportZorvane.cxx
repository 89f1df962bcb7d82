#include "vtkDicomImageImportZorvane.h"

#include <cstdio>
#include <utility>

#include <vtkErrorCode.h>
#include <vtkImageData.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkShortArray.h>

#include "one_voxel.h"
#include "scalar_layout.h"

namespace {

// The name VTK gives the scalars it allocates for an image.
constexpr const char* kScalarsName = "ImageScalars";

}  // namespace

vtkDicomImageImportZorvane* vtkDicomImageImportZorvane::New() {
  auto* object = new vtkDicomImageImportZorvane;
  object->InitializeObjectBase();
  return object;
}

void vtkDicomImageImportZorvane::PrintSelf(ostream& os, vtkIndent indent) {
  this->Superclass::PrintSelf(os, indent);
  os << indent << "PixelSource: " << (this->Source ? "set" : "none") << "\n";
}

void vtkDicomImageImportZorvane::setPixelSource(PixelSource source) { this->Source = std::move(source); }

int vtkDicomImageImportZorvane::componentsOut() {
  return zv::vtkbridge::oneVoxelComponents(this->GetNumberOfScalarComponents());
}

bool vtkDicomImageImportZorvane::refusesBeforeFetching(bool report) {
  if (!this->Source) {
    if (report) std::fputs("Error: vtkDicomImageImportZorvane.ExecuteData: dicomImage not set\n", stderr);
    return true;
  }
  if (zv::vtkbridge::extentValueCount(this->GetDataExtent(), this->componentsOut()) < 0) {
    if (report) std::fputs("Error: vtkDicomImageImportZorvane.ExecuteData: empty data extent\n", stderr);
    return true;
  }
  return false;
}

int vtkDicomImageImportZorvane::RequestInformation(vtkInformation* request, vtkInformationVector** inputs,
                                                   vtkInformationVector* outputs) {
  // (The class has no type macro of its own: Superclass is the base's base.)
  if (!this->vtkImageImport::RequestInformation(request, inputs, outputs)) return 0;
  // Decided again, with its message, by the data pass.
  if (this->refusesBeforeFetching(false))
    zv::vtkbridge::announceOneVoxel(outputs->GetInformationObject(0), VTK_SHORT, this->componentsOut());
  return 1;
}

void vtkDicomImageImportZorvane::ExecuteDataWithInformation(vtkDataObject* output, vtkInformation* outInfo) {
  this->InvokeExecuteDataCallbacks();
  vtkImageData* image = vtkImageData::SafeDownCast(output);
  if (!image) return;
  const int components = this->componentsOut();
  zv::vtkbridge::giveOneVoxel(image, VTK_SHORT, components, kScalarsName);
  // A failure found only now, once the information pass announced the whole
  // extent, fails the request: no filter downstream reads the one voxel as
  // that extent.
  const auto failAfterAnnouncing = [&] {
    if (!zv::vtkbridge::oneVoxelAnswers(outInfo)) this->SetErrorCode(vtkErrorCode::UserError);
  };
  if (this->refusesBeforeFetching(true)) {
    failAfterAnnouncing();
    return;
  }
  const int64_t values = zv::vtkbridge::extentValueCount(this->GetDataExtent(), components);
  vtkNew<vtkShortArray> scalars;
  scalars->SetNumberOfComponents(components);
  if (!scalars->Allocate(values)) {
    std::fprintf(stderr, "Error: vtkDicomImageImportZorvane.ExecuteData: could not allocate bytes:%lld\n",
                 static_cast<long long>(values) * 2);
    failAfterAnnouncing();
    return;
  }
  scalars->SetNumberOfTuples(values / components);
  if (!this->Source(scalars->GetPointer(0), values)) {
    failAfterAnnouncing();
    return;
  }
  image->SetExtent(this->GetDataExtent());
  scalars->SetName(kScalarsName);
  image->GetPointData()->SetScalars(scalars);
}
