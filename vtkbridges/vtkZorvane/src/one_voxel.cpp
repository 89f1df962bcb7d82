#include "one_voxel.h"

#include <vtkDataArray.h>
#include <vtkDataObject.h>
#include <vtkImageData.h>
#include <vtkInformation.h>
#include <vtkPointData.h>
#include <vtkSmartPointer.h>
#include <vtkStreamingDemandDrivenPipeline.h>

#include "scalar_layout.h"

namespace zv::vtkbridge {

int oneVoxelType(int type) { return fixedValueBytes(type) ? type : VTK_UNSIGNED_CHAR; }

int oneVoxelComponents(int components) { return components < 1 ? 1 : components; }

void announceOneVoxel(vtkInformation* outInfo, int type, int components) {
  const int one[6] = {0, 0, 0, 0, 0, 0};
  outInfo->Set(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT(), one, 6);
  vtkDataObject::SetPointDataActiveScalarInfo(outInfo, oneVoxelType(type), oneVoxelComponents(components));
}

void giveOneVoxel(vtkImageData* image, int type, int components, const char* name) {
  vtkSmartPointer<vtkDataArray> single =
      vtkSmartPointer<vtkDataArray>::Take(vtkDataArray::CreateDataArray(oneVoxelType(type)));
  single->SetNumberOfComponents(oneVoxelComponents(components));
  single->SetName(name);
  single->SetNumberOfTuples(1);
  single->Fill(0);
  image->SetExtent(0, 0, 0, 0, 0, 0);
  image->GetPointData()->SetScalars(single);
}

bool oneVoxelAnswers(vtkInformation* outInfo) {
  if (!outInfo || !outInfo->Has(vtkStreamingDemandDrivenPipeline::UPDATE_EXTENT())) return true;
  int asked[6];
  outInfo->Get(vtkStreamingDemandDrivenPipeline::UPDATE_EXTENT(), asked);
  for (int axis = 0; axis < 3; ++axis)
    if (asked[2 * axis] > asked[2 * axis + 1]) return true;  // nothing asked
  for (int axis = 0; axis < 3; ++axis)
    if (asked[2 * axis] < 0 || asked[2 * axis + 1] > 0) return false;
  return true;
}

}  // namespace zv::vtkbridge
