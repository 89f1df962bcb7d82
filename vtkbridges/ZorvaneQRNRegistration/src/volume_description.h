// A vtkImageData described the way KpVolmerge takes a volume: dims, box, the
// whole volume as region of interest, the voxels and their type, or the
// reason the image cannot be registered.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "volmerge/KpVolmerge.h"
#include "wblib/WbBox.h"
#include "wblib/WbPrimType.h"
#include "wblib/WbVec.h"

class vtkImageData;

namespace zv::qrn {

// The voxel type of a VTK scalar type; nothing for the types the engine has
// no voxel type for (bits, unsigned 32-bit, 64-bit integers, ...).
std::optional<WbPrimType> voxelTypeOf(int vtkScalarType);

// The engine's factor for the caller's downsampling factor, and the factor
// as logged: 1, 2, 4 and 8 as they are, anything else 4.
struct Downsampling {
  KpVolmerge::DownsamplingFactor factor;
  int logged;
};
Downsampling downsamplingOf(int factor);

struct VolumeDescription {
  WbVec3i dims;
  WbBox3f box;
  WbBox3i roi;
  void* voxels = nullptr;
  WbPrimType type;
};

// The description of an image with the caller's box, or an error text for a
// null image or box, an image without scalars, with more than one component,
// with fewer scalars than voxels, or of a type the engine cannot take.
struct DescribedImage {
  std::optional<VolumeDescription> volume;
  std::string error;
};
DescribedImage describeImage(vtkImageData* image, const float* box, const char* role);

// The four log lines of a volume ("Reference" or "Model").
void logVolume(std::ostream& log, const char* role, const VolumeDescription& volume, int loggedFactor);

}  // namespace zv::qrn
