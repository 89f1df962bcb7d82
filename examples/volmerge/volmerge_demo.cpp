// Demo of the volume registration library: two generated volumes, the model
// under a known affine placement, registered through KpVolmerge (a rigid run,
// then an affine one); prints the recovered and the true transform.
#include <chrono>
#include <cstdio>

#include "phantom.h"
#include "volmerge/KpVolmerge.h"

namespace {

void print(const char* title, const WbMat4<double>& m) {
  std::printf("%s\n", title);
  for (int r = 0; r < 4; ++r) std::printf("  %10.5f %10.5f %10.5f %10.5f\n", m[r][0], m[r][1], m[r][2], m[r][3]);
}

double same(double v) {
  return v;
}
// The model is another "modality": its intensities are a non-monotone
// function of the reference's.
double otherModality(double v) {
  return 600.0 - std::fabs(v - 450.0);
}

}  // namespace

int main() {
  const int n = 96;
  const WbVec3i dims(n, n, n);
  const WbVec3d voxel(1.0, 1.0, 1.0);
  const double c = 0.5 * (n - 1);
  const WbMat4<double> truth = placementAbout(WbVec3d(c, c, c), WbVec3d(4.0, -3.0, 6.0), WbVec3d(3.0, -2.0, 4.0),
                                              WbVec3d(1.03, 0.98, 1.01), 0.02);
  const PhantomVolume reference = samplePhantom(dims, voxel, WbMat4<double>(), same);
  const PhantomVolume model = samplePhantom(dims, voxel, truth, otherModality);
  std::printf(
      "reference and model: %d x %d x %d int16 voxels of 1 mm; the model's intensities are a\n"
      "non-monotone function of the reference's, so the metric is normalised mutual information\n",
      n, n, n);

  KpVolmerge vm;
  vm.setNumThreads(4);
  vm.setMetricType(KpVolmerge::NormMutualInformation);
  const WbBox3i roi(0, n - 1, 0, n - 1, 0, n - 1);
  if (!vm.setReference(dims, reference.box, roi, const_cast<std::int16_t*>(reference.voxels.data()), WbPrimType::Int16,
                       KpVolmerge::Factor1) ||
      !vm.setModel(dims, model.box, roi, const_cast<std::int16_t*>(model.voxels.data()), WbPrimType::Int16,
                   KpVolmerge::Factor1)) {
    std::fprintf(stderr, "volmerge demo: %s\n", KpVolmerge::lastError());
    return 1;
  }
  const WbVec2f steps(8.0f, 0.02f);
  const WbVec3i coarsest(4, 4, 4);
  const auto start = std::chrono::steady_clock::now();
  if (!vm.doRegistration(steps, coarsest, WbVec4i(1, 0, 0, 0), false) ||
      !vm.doRegistration(steps, coarsest, WbVec4i(0, 0, 0, 1), false)) {
    std::fprintf(stderr, "volmerge demo: %s\n", KpVolmerge::lastError());
    return 1;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  WbMat4<float> found;
  vm.getTransform(found);
  print("recovered transform (row-vector convention, model mm to reference mm):", WbMat4<double>(found));
  print("true transform:", truth);
  std::printf("largest displacement over the box corners and centre: %.3f voxel; %.2f s on 4 threads\n",
              largestDisplacement(model.box, voxel, WbMat4<double>(found), truth), seconds);
  return 0;
}
