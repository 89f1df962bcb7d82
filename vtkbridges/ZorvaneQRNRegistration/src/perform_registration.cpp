#include "perform_registration.h"

#include <iostream>
#include <memory>

#include <vtkImageData.h>
#include <vtkSmartPointer.h>

#include "ZorvaneQRNRegistration.h"
#include "optimizer_settings.h"
#include "volmerge/KpVolmerge.h"
#include "volume_description.h"
#include "wblib/WbMat4.h"

namespace zv::qrn {

namespace {

constexpr int kReferenceRefused = 2;
constexpr int kModelRefused = 3;
constexpr int kRegistrationFailed = 4;

void logMatrix(std::ostream& log, const WbMat4<float>& m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) log << m[r][c] << (r == 3 && c == 3 ? "\n" : " ");
}

int fail(std::ostream& log, const std::string& text, int code) {
  log << text << "\n";
  log.flush();
  return code;
}

}  // namespace

int runRegistration(vtkImageData* referenceImage, const float* referenceBox, int referenceFactor,
                    vtkImageData* modelImage, const float* modelBox, int modelFactor, const float* initialMatrix,
                    float*** result, const float* optimizerStep, const int* coarsestResampling, std::ostream& log) {
  if (!initialMatrix || !result)
    return fail(log, "performRegistration(): no initial matrix or no place for the result", kRegistrationFailed);
  // The images are held until the call ends.
  vtkSmartPointer<vtkImageData> reference(referenceImage);
  vtkSmartPointer<vtkImageData> model(modelImage);

  KpVolmerge volmerge;
  volmerge.setMetricType(KpVolmerge::NormMutualInformation);
  const Downsampling referenceDownsampling = downsamplingOf(referenceFactor);
  const Downsampling modelDownsampling = downsamplingOf(modelFactor);

  const DescribedImage ref = describeImage(reference, referenceBox, "reference");
  if (!ref.volume) return fail(log, ref.error, kReferenceRefused);
  const VolumeDescription& r = *ref.volume;
  if (!volmerge.setReference(r.dims, r.box, r.roi, r.voxels, r.type, referenceDownsampling.factor))
    return fail(log, KpVolmerge::lastError(), kReferenceRefused);
  logVolume(log, "Reference", r, referenceDownsampling.logged);

  const DescribedImage mod = describeImage(model, modelBox, "model");
  if (!mod.volume) return fail(log, mod.error, kModelRefused);
  const VolumeDescription& m = *mod.volume;
  if (!volmerge.setModel(m.dims, m.box, m.roi, m.voxels, m.type, modelDownsampling.factor))
    return fail(log, KpVolmerge::lastError(), kModelRefused);
  logVolume(log, "Model", m, modelDownsampling.logged);

  WbMat4<float> transform;
  volmerge.getTransform(transform);
  log << "\n Align centers matrix result : \n";
  logMatrix(log, transform);

  WbMat4<float> initial;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) initial[row][col] = initialMatrix[4 * row + col];
  if (!volmerge.setTransform(initial * transform)) return fail(log, KpVolmerge::lastError(), kRegistrationFailed);
  volmerge.getTransform(transform);
  log << "\n Apply the original transformation : \n";
  logMatrix(log, transform);

  OptimizerSettings settings =
      computeDefaultOptimizerSettings(volmerge.referenceBoundingBox(), volmerge.referenceDims());
  applyOverrides(settings, optimizerStep, coarsestResampling, log);
  log << "OptimizerStep : " << settings.step[0] << " - " << settings.step[1] << "\n";
  log << "CoarsestResampling: " << settings.coarsest[0] << ", " << settings.coarsest[1] << ", "
      << settings.coarsest[2] << "\n";

  volmerge.getTransform(transform);
  if (!volmerge.doRegistration(settings.step, settings.coarsest, WbVec4i(1, 0, 0, 0), false))
    return fail(log, KpVolmerge::lastError(), kRegistrationFailed);
  volmerge.getTransform(transform);
  log << "\n After registration: \n";
  logMatrix(log, transform);
  log.flush();

  auto rows = std::make_unique<float*[]>(4);
  std::unique_ptr<float[]> owned[4];
  for (int row = 0; row < 4; ++row) {
    owned[row] = std::make_unique<float[]>(4);
    for (int col = 0; col < 4; ++col) owned[row][col] = transform[row][col];
  }
  for (int row = 0; row < 4; ++row) rows[row] = owned[row].release();
  *result = rows.release();
  return 0;
}

}  // namespace zv::qrn

int performRegistration(vtkImageData* reference, const float* referenceBox, int referenceFactor, vtkImageData* model,
                        const float* modelBox, int modelFactor, const float* initialMatrix, float*** result,
                        const float* optimizerStep, const int* coarsestResampling) {
  try {
    return zv::qrn::runRegistration(reference, referenceBox, referenceFactor, model, modelBox, modelFactor,
                                    initialMatrix, result, optimizerStep, coarsestResampling, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "performRegistration(): " << e.what() << std::endl;
  } catch (...) {
    std::cerr << "performRegistration(): unexpected failure" << std::endl;
  }
  return 4;
}
