// ZorvaneQRNRegistration: one call that registers a model vtkImageData onto a
// reference vtkImageData (rigid, normalised mutual information) and returns
// the model transform.
#pragma once

class vtkImageData;

#define ZV_QRN_EXPORT __attribute__((visibility("default")))

// Boxes are six floats xmin, xmax, ymin, ymax, zmin, zmax in millimetres (from
// the first to the last voxel centre). Downsampling factors are 1, 2, 4 or 8
// (any other value means 4). `initialMatrix` is sixteen floats in row order,
// row-vector convention (a model point p lands at p x M). `optimizerStep`
// (initial, final) and `coarsestResampling` (x, y, z) replace the values
// computed from the reference when every value is greater than 0; null or
// zeros select the computed ones.
//
// Returns 0 (kSuccess) and sets *result to four new float[4] rows (the caller
// delete[]s each row, then the array) on success; 2 (kReferenceRefused) when
// the reference is refused, 3 (kModelRefused) when the model is refused, 4
// (kRegistrationFailed) when the registration fails: its required arguments
// are missing, the initial matrix has an element that is not finite or a
// linear part that collapses the model (a row scale under 1/1000), or the
// result is not finite or leaves the model's box apart from the reference's.
// *result is written only on success. Steps and error texts go to the
// standard error stream.
namespace zv::qrn {
// The results of performRegistration.
inline constexpr int kSuccess = 0;
inline constexpr int kReferenceRefused = 2;
inline constexpr int kModelRefused = 3;
inline constexpr int kRegistrationFailed = 4;
}  // namespace zv::qrn

extern "C" ZV_QRN_EXPORT int performRegistration(vtkImageData* reference, const float* referenceBox,
                                                 int referenceFactor, vtkImageData* model, const float* modelBox,
                                                 int modelFactor, const float* initialMatrix, float*** result,
                                                 const float* optimizerStep, const int* coarsestResampling);
