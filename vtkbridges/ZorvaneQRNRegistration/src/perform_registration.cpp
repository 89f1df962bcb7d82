#include "perform_registration.h"

#include <iostream>
#include <memory>
#include <string>

#include <vtkImageData.h>
#include <vtkSmartPointer.h>

#include "ZorvaneQRNRegistration.h"
#include "optimizer_settings.h"
#include "transform_checks.h"
#include "volmerge/KpVolmerge.h"
#include "volume_description.h"
#include "wblib/WbMat4.h"

namespace zv::qrn {

namespace {

void logMatrix(std::ostream& log, const WbMat4<float>& m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) log << m[r][c] << (r == 3 && c == 3 ? "\n" : " ");
}

void writeError(std::ostream& log, const std::string& text) {
  log << text << "\n";
  log.flush();
}

// Describes an image and hands it to the engine as its reference or model,
// then logs its four lines; on refusal writes the reason and returns false.
bool handOver(KpVolmerge& volmerge, bool isReference, vtkImageData* image, const float* box,
              const Downsampling& downsampling, std::ostream& log) {
  const DescribedImage described = describeImage(image, box, isReference ? "reference" : "model");
  if (!described.volume) {
    writeError(log, described.error);
    return false;
  }
  const VolumeDescription& v = *described.volume;
  const bool accepted = isReference ? volmerge.setReference(v.dims, v.box, v.roi, v.voxels, v.type, downsampling.factor)
                                    : volmerge.setModel(v.dims, v.box, v.roi, v.voxels, v.type, downsampling.factor);
  if (!accepted) {
    writeError(log, KpVolmerge::lastError());
    return false;
  }
  logVolume(log, isReference ? "Reference" : "Model", v, downsampling.logged);
  return true;
}

}  // namespace

int runRegistration(vtkImageData* referenceImage, const float* referenceBox, int referenceFactor,
                    vtkImageData* modelImage, const float* modelBox, int modelFactor, const float* initialMatrix,
                    float*** result, const float* optimizerStep, const int* coarsestResampling, std::ostream& log) {
  if (!initialMatrix || !result) {
    writeError(log, "performRegistration(): no initial matrix or no place for the result");
    return kRegistrationFailed;
  }
  // The images are held until the call ends.
  vtkSmartPointer<vtkImageData> reference(referenceImage);
  vtkSmartPointer<vtkImageData> model(modelImage);

  KpVolmerge volmerge;
  volmerge.setMetricType(KpVolmerge::NormMutualInformation);
  const Downsampling referenceDownsampling = downsamplingOf(referenceFactor);
  const Downsampling modelDownsampling = downsamplingOf(modelFactor);

  if (!handOver(volmerge, true, reference, referenceBox, referenceDownsampling, log)) return kReferenceRefused;
  if (!handOver(volmerge, false, model, modelBox, modelDownsampling, log)) return kModelRefused;

  WbMat4<float> transform;
  volmerge.getTransform(transform);
  log << "\n Align centers matrix result : \n";
  logMatrix(log, transform);

  WbMat4<float> initial;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) initial[row][col] = initialMatrix[4 * row + col];
  // A start the engine cannot take apart would run to a broken matrix
  // reported as a success.
  const std::string problem = startingTransformProblem(initial * transform);
  if (!problem.empty()) {
    writeError(log, problem);
    return kRegistrationFailed;
  }
  if (!volmerge.setTransform(initial * transform)) {
    writeError(log, KpVolmerge::lastError());
    return kRegistrationFailed;
  }
  volmerge.getTransform(transform);
  log << "\n Apply the original transformation : \n";
  logMatrix(log, transform);

  OptimizerSettings settings =
      computeDefaultOptimizerSettings(volmerge.referenceBoundingBox(), volmerge.referenceDims());
  applyOverrides(settings, optimizerStep, coarsestResampling, log);
  log << "OptimizerStep : " << settings.step[0] << " - " << settings.step[1] << "\n";
  log << "CoarsestResampling: " << settings.coarsest[0] << ", " << settings.coarsest[1] << ", " << settings.coarsest[2]
      << "\n";

  volmerge.getTransform(transform);
  if (!volmerge.doRegistration(settings.step, settings.coarsest, WbVec4i(1, 0, 0, 0), false)) {
    writeError(log, KpVolmerge::lastError());
    return kRegistrationFailed;
  }
  volmerge.getTransform(transform);
  log << "\n After registration: \n";
  logMatrix(log, transform);
  log.flush();
  // Volumes that never met leave the metric without a sample: the run ends
  // where it started and has found nothing.
  if (!isFinite(transform)) {
    writeError(log,
               "performRegistration(): the registration gave a matrix with an element that is not a finite number");
    return kRegistrationFailed;
  }
  if (!boxesMeet(volmerge.referenceBoundingBox(), volmerge.modelBoundingBox(), transform)) {
    writeError(log, "performRegistration(): the volumes do not overlap under the registered transform");
    return kRegistrationFailed;
  }

  auto rows = std::make_unique<float*[]>(4);
  std::unique_ptr<float[]> owned[4];
  for (int row = 0; row < 4; ++row) {
    owned[row] = std::make_unique<float[]>(4);
    for (int col = 0; col < 4; ++col) owned[row][col] = transform[row][col];
  }
  for (int row = 0; row < 4; ++row) rows[row] = owned[row].release();
  *result = rows.release();
  return kSuccess;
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
  return zv::qrn::kRegistrationFailed;
}
