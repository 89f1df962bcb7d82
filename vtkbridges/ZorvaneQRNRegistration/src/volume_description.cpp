#include "volume_description.h"

#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkType.h>

namespace zv::qrn {

std::optional<WbPrimType> voxelTypeOf(int vtkScalarType) {
  switch (vtkScalarType) {
    case VTK_CHAR:
    case VTK_SIGNED_CHAR:
      return WbPrimType(WbPrimType::Int8);
    case VTK_UNSIGNED_CHAR:
      return WbPrimType(WbPrimType::Uint8);
    case VTK_SHORT:
      return WbPrimType(WbPrimType::Int16);
    case VTK_UNSIGNED_SHORT:
      return WbPrimType(WbPrimType::Uint16);
    case VTK_INT:
      return WbPrimType(WbPrimType::Int32);
    case VTK_FLOAT:
      return WbPrimType(WbPrimType::Float);
    case VTK_DOUBLE:
      return WbPrimType(WbPrimType::Double);
    default:
      return std::nullopt;
  }
}

Downsampling downsamplingOf(int factor) {
  switch (factor) {
    case 1:
      return {KpVolmerge::Factor1, 1};
    case 2:
      return {KpVolmerge::Factor2, 2};
    case 8:
      return {KpVolmerge::Factor8, 8};
    default:
      return {KpVolmerge::Factor4, 4};
  }
}

DescribedImage describeImage(vtkImageData* image, const float* box, const char* role) {
  const std::string prefix = std::string("performRegistration(): ") + role + " image: ";
  if (!image) return {std::nullopt, prefix + "none given"};
  if (!box) return {std::nullopt, prefix + "no bounding box given"};
  vtkDataArray* scalars = image->GetPointData() ? image->GetPointData()->GetScalars() : nullptr;
  if (!scalars || !image->GetScalarPointer()) return {std::nullopt, prefix + "no scalars"};
  if (image->GetNumberOfScalarComponents() != 1)
    return {std::nullopt,
            prefix + std::to_string(image->GetNumberOfScalarComponents()) + " components per voxel; one is needed"};
  const std::optional<WbPrimType> type = voxelTypeOf(image->GetScalarType());
  if (!type) return {std::nullopt, prefix + "voxel type " + image->GetScalarTypeAsString() + " cannot be registered"};
  const int* d = image->GetDimensions();
  const long long voxels = static_cast<long long>(d[0]) * d[1] * d[2];
  if (static_cast<long long>(scalars->GetNumberOfTuples()) < voxels)
    return {std::nullopt, prefix + std::to_string(scalars->GetNumberOfTuples()) + " scalars for " +
                              std::to_string(voxels) + " voxels"};
  VolumeDescription volume;
  volume.dims = WbVec3i(d[0], d[1], d[2]);
  volume.box = WbBox3f(box[0], box[1], box[2], box[3], box[4], box[5]);
  volume.roi = WbBox3i(0, d[0] - 1, 0, d[1] - 1, 0, d[2] - 1);
  volume.voxels = image->GetScalarPointer();
  volume.type = *type;
  return {volume, {}};
}

void logVolume(std::ostream& log, const char* role, const VolumeDescription& v, int loggedFactor) {
  log << role << " : Dims : [" << v.dims[0] << " , " << v.dims[1] << "," << v.dims[2] << "]" << std::endl;
  log << role << " : ROI : X=[" << v.roi[0] << " : " << v.roi[1] << "] Y=[" << v.roi[2] << " : " << v.roi[3] << "] Z=["
      << v.roi[4] << " : " << v.roi[5] << "]" << std::endl;
  log << role << " : Bounding Box (in mm [min : max]) : X=[" << v.box[0] << " : " << v.box[1] << "] Y=[" << v.box[2]
      << " : " << v.box[3] << "] Z=[" << v.box[4] << " : " << v.box[5] << "]" << std::endl;
  log << role << " : Downsampling factor : " << loggedFactor << std::endl;
}

}  // namespace zv::qrn
