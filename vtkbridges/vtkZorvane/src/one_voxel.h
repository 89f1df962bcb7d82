// What an importer delivers when it refuses an execution: one voxel of 0.
// The pipeline learns it in the information pass, before a filter downstream
// asks for an extent: a filter asks for the whole extent announced there and
// reads it without checking what the data pass delivered, so announcing a
// volume and delivering one voxel makes it read through a short array.
#pragma once

class vtkImageData;
class vtkInformation;

namespace zv::vtkbridge {

// The scalar type and components the one voxel has for an importer of
// `type` and `components`: unsigned 8-bit values for a type that is not one
// of fixed-size numbers, and at least one component.
int oneVoxelType(int type);
int oneVoxelComponents(int components);

// Announces the one voxel in the output information of the information pass:
// the whole extent (0, 0, 0, 0, 0, 0) and the scalar type and components.
void announceOneVoxel(vtkInformation* outInfo, int type, int components);

// Makes the image the one voxel (0, 0, 0) of 0 in a new named array.
void giveOneVoxel(vtkImageData* image, int type, int components, const char* name);

// Whether the one voxel holds what the pipeline asked for in this data pass:
// the update extent is empty or lies inside (0, 0, 0, 0, 0, 0). When it does
// not, the refusal was decided after the information pass, and the request
// must fail so that no filter downstream reads the extent it asked for.
bool oneVoxelAnswers(vtkInformation* outInfo);

}  // namespace zv::vtkbridge
