#include "optimizer_settings.h"

namespace zv::qrn {

OptimizerSettings computeDefaultOptimizerSettings(const WbBox3f& box, const WbVec3i& dims) {
  double voxel[3];
  for (int i = 0; i < 3; ++i) {
    const double divisor = dims[i] <= 1 ? 1.0 : static_cast<double>(dims[i] - 1);
    voxel[i] = (static_cast<double>(box.max(i)) - static_cast<double>(box.min(i))) / divisor;
  }
  // l: the largest voxel size; s: the smallest of the other two; m: the third.
  // Ties go to the earlier axis.
  int l = 0;
  for (int i = 1; i < 3; ++i)
    if (voxel[i] > voxel[l]) l = i;
  const int a = (l + 1) % 3 < (l + 2) % 3 ? (l + 1) % 3 : (l + 2) % 3;
  const int b = 3 - l - a;
  const int s = voxel[b] < voxel[a] ? b : a;
  const int m = 3 - l - s;

  OptimizerSettings settings;
  const double vs = voxel[s], vm = voxel[m], vl = voxel[l];
  if (vs > 0 && (vs / vm < 0.9 || vs / vl < 0.9)) {
    settings.coarsest[s] = 8;
    settings.coarsest[m] = static_cast<int>(8 * vs / vm);
    settings.coarsest[l] = static_cast<int>(8 * vs / vl * 2 / 1.5);
  } else {
    for (int i = 0; i < 3; ++i) settings.coarsest[i] = dims[i] / 30;
  }
  for (int i = 0; i < 3; ++i)
    if (settings.coarsest[i] < 1) settings.coarsest[i] = 1;

  int largest = 0;
  for (int i = 1; i < 3; ++i)
    if (dims[i] > dims[largest]) largest = i;
  const double u = dims[largest] > 0 ? voxel[largest] : 0.0;
  settings.step[0] = static_cast<float>(dims[largest] * u / 5);
  settings.step[1] = static_cast<float>(vs > 0 ? vs / 6 : vm / 6);
  return settings;
}

void applyOverrides(OptimizerSettings& settings, const float* step, const int* coarsest, std::ostream& log) {
  if (step && step[0] > 0 && step[1] > 0) {
    log << "Use ZV OptimizerStep instead of computed (" << settings.step[0] << ", " << settings.step[1] << ")\n";
    settings.step = WbVec2f(step[0], step[1]);
  }
  if (coarsest && coarsest[0] > 0 && coarsest[1] > 0 && coarsest[2] > 0) {
    log << "Use ZV CoarsestResampling instead of computed (" << settings.coarsest[0] << ", " << settings.coarsest[1]
        << ", " << settings.coarsest[2] << ")\n";
    settings.coarsest = WbVec3i(coarsest[0], coarsest[1], coarsest[2]);
  }
}

}  // namespace zv::qrn
