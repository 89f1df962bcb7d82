#include "volmerge/AffineFunctionalUniform.h"

#include <cmath>
#include <stdexcept>

#include "MetricKernels.h"
#include "volmerge/AffineTransform.h"
#include "volmerge/TypedData.h"
#include "wbalignkit/WbRegCorrelationRatio.h"
#include "wbalignkit/WbRegMutualInformation.h"
#include "wbalignkit/WbRegOptimizerCallback.h"
#include "wbalignkit/WbRegParametricTransform.h"

namespace {

// Below this a component of the row's unit direction counts as constant.
constexpr double ConstantDirection = 1e-5;

bool isFinite(const WbMat4<double>& m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (!std::isfinite(m[r][c])) return false;
  return true;
}

}  // namespace

AffineFunctionalUniform::AffineFunctionalUniform(WbRegParametricTransform* transform, WbRegMetric* metric,
                                                 WbRegOptimizerCallback* callback, TypedData* referenceLevel,
                                                 TypedData* modelLevel, int numThreads, const RunSettings& settings)
    : WbRegFunctional(transform, metric, callback),
      frozen(false),
      affine(dynamic_cast<AffineTransform*>(transform)),
      referenceLevel(referenceLevel),
      modelLevel(modelLevel),
      numThreads(numThreads < 1 ? 1 : numThreads),
      settings(settings),
      kernel(nullptr),
      metricDims{0, 0, 0},
      metricBox{0, 0, 0, 0, 0, 0},
      workspace(std::make_unique<KernelWorkspace>()) {
  // The kernels take the metric for the class the settings name: checked
  // here once, so that no evaluation has to ask.
  const bool correlation = settings.metric == RegistrationMetric::CorrelationRatio;
  if (metric != nullptr && (correlation ? dynamic_cast<WbRegCorrelationRatio*>(metric) == nullptr
                                        : dynamic_cast<WbRegMutualInformation*>(metric) == nullptr))
    // The base's destructor deletes the metric.
    throw std::invalid_argument("AffineFunctionalUniform: the metric is not of the class the run settings name");
  if (referenceLevel != nullptr && modelLevel != nullptr)
    kernel = metricKernel(settings.metric, referenceLevel->data.type(), modelLevel->data.type());
  if (modelLevel != nullptr)
    for (int k = 0; k < 3; ++k) modelSize[k] = modelLevel->boundingBox.extent(k);
}

AffineFunctionalUniform::~AffineFunctionalUniform() = default;

void AffineFunctionalUniform::setTransform(WbRegParametricTransform* t) {
  WbRegFunctional::setTransform(t);
  affine = dynamic_cast<AffineTransform*>(t);
}

void AffineFunctionalUniform::initMetric() {
  if (modelLevel == nullptr) return;
  const WbBoundingBox& box = modelLevel->boundingBox;
  double scale[3];
  WbVec3d origin;
  for (int k = 0; k < 3; ++k) {
    const float extent = box.max(k) - box.min(k);
    scale[k] = (extent != 0.0f && !std::isnan(extent)) ? (modelLevel->dims[k] - 1) / static_cast<double>(extent) : 0.0;
    metricDims[k] = modelLevel->dims[k];
    metricBox[2 * k] = box.min(k);
    metricBox[2 * k + 1] = box.max(k);
    origin[k] = -static_cast<double>(box.min(k));
  }
  metric->init(metricDims, metricBox, static_cast<float>(scale[0]), static_cast<float>(scale[1]),
               static_cast<float>(scale[2]));
  WbMat4<double> toOrigin, toIndex;
  toOrigin.setTranslate(origin);
  toIndex.setScale(WbVec3d(scale[0], scale[1], scale[2]));
  modelIndexMatrix = toOrigin * toIndex;
}

double AffineFunctionalUniform::evaluate() {
  if (!frozen && affine != nullptr) affine->applyToModel();
  return evaluateMetric();
}

double AffineFunctionalUniform::evaluateMetric() {
  metric->reset();
  initMetric();
  if (affine == nullptr || kernel == nullptr || modelLevel->data.pointer() == nullptr ||
      referenceLevel->data.pointer() == nullptr)
    return 0.0;

  KernelGrid g;
  g.refDims = referenceLevel->dims;
  g.refBox = referenceLevel->boundingBox;
  g.refVoxelSize = referenceLevel->voxelSize;
  g.modelDims = modelLevel->dims;
  for (int k = 0; k < 3; ++k) {
    const int n = modelLevel->dims[k];
    if (n >= 2) {
      g.lo[k] = -0.5;
      g.hi[k] = (n - 1) + 0.5;
    } else if (modelLevel->boundingBox.min(k) >= modelLevel->boundingBox.max(k)) {
      g.lo[k] = g.hi[k] = 0.0;
    } else {
      g.lo[k] = -0.5;
      g.hi[k] = 0.5;
    }
  }

  // Reference box coordinates -> world -> model box coordinates -> model
  // index.
  WbMat4<double> reference(referenceLevel->transform);
  WbMat4<double> inversePlacement;
  if (frozen) {
    WbMat4<float> inverse;
    modelLevel->getInverseTransform(inverse);
    inversePlacement.setValue(inverse);
  } else {
    inversePlacement = affine->getInverse()->getWorldMatrix();
  }
  g.grid = reference * inversePlacement * modelIndexMatrix;
  // A placement that collapses the model (a singular matrix) has no inverse:
  // nothing overlaps, which is the metric's empty value.
  if (!isFinite(g.grid)) return metric->getResult();

  const int nx = referenceLevel->dims[0];
  const float xmin = referenceLevel->boundingBox.min(0);
  const float u = static_cast<float>(nx - 1) * referenceLevel->voxelSize[0] + xmin;
  WbVec3d d;
  g.grid.multDirMatrix(WbVec3d(static_cast<double>(u) - static_cast<double>(xmin), 0.0, 0.0), d);
  const WbVec3d step = d * (1.0 / (nx - 1 > 1 ? nx - 1 : 1));
  const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const WbVec3d unit = (length != 0.0 && !std::isnan(length)) ? d * (1.0 / length) : d;
  for (int k = 0; k < 3; ++k) {
    g.step[k] = step[k];
    g.flags[k] = KernelGrid::Untested;
    if (g.hi[k] > g.lo[k]) {
      if (unit[k] > ConstantDirection)
        g.flags[k] = KernelGrid::Growing;
      else if (unit[k] >= -ConstantDirection)
        g.flags[k] = KernelGrid::Constant;
      else
        g.flags[k] = KernelGrid::Shrinking;
    }
  }

  kernel(referenceLevel->data.pointer(), modelLevel->data.pointer(), g, metric, *workspace, numThreads);
  return metric->getResult();
}

double AffineFunctionalUniform::estimateGradient(WbDVector<double>& gradient, double step, bool keepAll) {
  const double f0 = evaluate();
  const int n = transform->numActiveParameters();
  if (gradient.size() < n) gradient.resize(n);
  gradient.fill(0.0);

  WbDVector<double> probe(n);
  const WbVec3d size(modelSize);
  for (int j = 0; j < n; ++j) probe[j] = transform->parameterStep(j, size);

  WbDVector<double>& p = transform->getParameters();
  // One probe: its value, reported to the callback; false on an interrupt.
  auto probeAt = [&](double& result) {
    result = evaluate();
    if (callback == nullptr) return true;
    callback->energy = static_cast<float>(result);
    return !callback->checkForInterrupt();
  };
  for (int j = 0; j < n; ++j) {
    if (settings.isFixed(j)) {
      gradient[j] = 0.0;
      continue;
    }
    const double w = p[j];
    double f1, f2;
    p[j] = w + step * probe[j];
    if (!probeAt(f1)) {
      gradient.fill(0.0);
      break;
    }
    p[j] = w - step * probe[j];
    if (!probeAt(f2)) {
      gradient.fill(0.0);
      break;
    }
    p[j] = w;
    gradient[j] = (keepAll || f1 > f0 || f2 > f0) ? f1 - f2 : 0.0;
  }
  return f0;
}
