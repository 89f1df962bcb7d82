#include "wbalignkit/WbRegMetric.h"

#include <stdexcept>

WbRegMetric::WbRegMetric(float threshold, double maxCoverage) : WbRegMetric(0, 0, maxCoverage, threshold) {}

WbRegMetric::WbRegMetric(std::int64_t samples, std::int64_t samplesTotal, double maxCoverage, float threshold)
    : samples(samples),
      samplesTotal(samplesTotal),
      maxCoverage(maxCoverage),
      threshold(threshold),
      box(nullptr),
      dims(nullptr),
      voxelSize{0, 0, 0},
      boxExtent{0, 0, 0},
      initialized(0) {}

WbRegMetric::~WbRegMetric() = default;

void WbRegMetric::getState(WbRegMetric* other) const {
  if (other == nullptr) throw std::invalid_argument("WbRegMetric::getState(): no target metric");
  other->samples = samples;
  other->samplesTotal = samplesTotal;
}

void WbRegMetric::init(int* gridDims, float* gridBox, float voxelX, float voxelY, float voxelZ) {
  dims = gridDims;
  box = gridBox;
  voxelSize[0] = voxelX;
  voxelSize[1] = voxelY;
  voxelSize[2] = voxelZ;
  for (int a = 0; a < 3; ++a) boxExtent[a] = gridBox ? gridBox[2 * a + 1] - gridBox[2 * a] : 0.0f;
  initialized = 1;
}

void WbRegMetric::clearGrid() {
  box = nullptr;
  dims = nullptr;
  for (int a = 0; a < 3; ++a) voxelSize[a] = boxExtent[a] = 0.0f;
  initialized = 0;
}

double WbRegMetric::overlapFactor() const {
  const double r = static_cast<double>(samples) / static_cast<double>(samplesTotal);
  if (!(maxCoverage > 0.0)) return 1.0;
  const double c = (1.0 / maxCoverage) * r;
  if (c >= static_cast<double>(threshold)) return 1.0;
  return static_cast<double>(1.0f / threshold) * r * (1.0 / maxCoverage);
}

double WbRegMetric::overlapFactor2D(std::int64_t modelSamples) const {
  const double r = static_cast<double>(samples) / static_cast<double>(modelSamples);
  if (r >= static_cast<double>(threshold)) return 1.0;
  return r / static_cast<double>(threshold);
}
