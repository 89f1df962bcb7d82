#include "vtkDicomImageImportZorvane.h"

#include <cstdio>
#include <utility>

#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkShortArray.h>

#include "scalar_layout.h"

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

void vtkDicomImageImportZorvane::ExecuteDataWithInformation(vtkDataObject* output, vtkInformation*) {
  this->InvokeExecuteDataCallbacks();
  vtkImageData* image = vtkImageData::SafeDownCast(output);
  if (!image) return;
  const int components = this->GetNumberOfScalarComponents() > 0 ? this->GetNumberOfScalarComponents() : 1;
  image->SetExtent(0, 0, 0, 0, 0, 0);
  image->AllocateScalars(VTK_SHORT, components);

  if (!this->Source) {
    std::fputs("Error: vtkDicomImageImportZorvane.ExecuteData: dicomImage not set\n", stderr);
    return;
  }
  const int64_t values = zv::vtkbridge::extentValueCount(this->GetDataExtent(), components);
  if (values < 0) {
    std::fputs("Error: vtkDicomImageImportZorvane.ExecuteData: empty data extent\n", stderr);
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
  if (!this->Source(scalars->GetPointer(0), values)) return;
  image->SetExtent(this->GetDataExtent());
  scalars->SetName(image->GetPointData()->GetScalars()->GetName());
  image->GetPointData()->SetScalars(scalars);
}
