#include "wbalignkit/WbVoxelRegistration.h"

#include <QCoreApplication>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "wbalignkit/WbRegFunctional.h"
#include "wbalignkit/WbRegOptimizerCallback.h"
#include "wbalignkit/WbRegParametricTransform.h"
#include "wblib/WbProgressInterface.h"

WbVoxelRegistration::WbVoxelRegistration(WbRegOptimizerCallback* callback)
    : callback(callback),
      optimizer(nullptr),
      functionals(nullptr),
      currentFunctional(nullptr),
      transform(nullptr),
      interpolator(),
      referenceDataClass(WbRegGreyData),
      modelDataClass(WbRegGreyData),
      numThreads(1),
      sampleFactor(3),
      maxCoverage(1.0),
      registrationDimension(-1),
      lastEnergy(0.0f),
      stepFactor(0.5),
      extensiveSearch(false),
      tolerance(1e-4f),
      metricType(WbRegMetric::NormMutualInformation),
      thresholdOutside(0.8f),
      referenceHistoMin(0.0f),
      referenceHistoMax(0.0f),
      modelHistoMin(0.0f),
      modelHistoMax(0.0f),
      referenceBins(256),
      modelBins(256),
      coarsestResolution(1, 1, 1),
      localizer(false),
      useExistingData(false) {
  if (callback == nullptr) throw std::invalid_argument("WbVoxelRegistration: a registration needs a callback");
}

WbVoxelRegistration::~WbVoxelRegistration() {
  releaseRunObjects();
  delete transform;
}

void WbVoxelRegistration::releaseRunObjects() {
  // The current functional is owned only while a run is open.
  if (runOpen()) delete currentFunctional;
  currentFunctional = nullptr;
  delete optimizer;
  optimizer = nullptr;
  if (functionals != nullptr) {
    while (!functionals->isEmpty()) delete functionals->takeLast();
    delete functionals;
    functionals = nullptr;
  }
}

void WbVoxelRegistration::deleteTransform() {
  delete transform;
  transform = nullptr;
}

bool WbVoxelRegistration::initRegistration(WbOptimizer::OptimizerType type, WbProgressInterface* progress) {
  callback->watch.start();
  if (progress) progress->setStatusText(QCoreApplication::translate("WbVoxelRegistration", "Initializing"));
  // A run that was never finished leaves nothing behind.
  releaseRunObjects();
  functionals = new WbDArray<WbRegFunctional*>();
  calculateMaxCoverage();
  createFunctionals();
  createOptimizer(type);
  return true;
}

void WbVoxelRegistration::calculateMaxCoverage() {
  const WbBoundingBox model = getModelBox();
  const WbBoundingBox reference = getReferenceBox();
  double vModel, vReference;
  if (registrationDimension >= 3) {
    vModel = static_cast<double>(model.extent(0) * model.extent(1) * model.extent(2));
    vReference = static_cast<double>(reference.extent(0) * reference.extent(1) * reference.extent(2));
  } else {
    vModel = vReference = 1.0;
    for (int a = 0; a < 3; ++a) {
      if (a == registrationDimension) continue;
      vModel *= static_cast<double>(model.extent(a));
      vReference *= static_cast<double>(reference.extent(a));
    }
  }
  if (vReference > 0.0 && vModel <= vReference) maxCoverage = vModel / vReference;
}

bool WbVoxelRegistration::doRegistration(double initialStep, double finalStep, int skipFinest, float refineLevels,
                                         WbOptimizer::OptimizerType type, QString& message,
                                         WbProgressInterface* progress) {
  if (!initRegistration(type, progress)) {
    releaseRunObjects();
    return false;
  }
  try {
    const int levels = functionals->size();
    double a = initialStep;
    const double b = finalStep;
    double g;
    bool shrink;
    if (b > a) {
      g = a;
      shrink = false;
    } else {
      g = b * static_cast<double>(static_cast<std::int64_t>(levels) * (static_cast<std::int64_t>(sampleFactor) - 1));
      shrink = g < a;
      if (!shrink) g = b;
    }
    // Levels from here on get a fresh optimizer; computed in double so that
    // no refineLevels can overflow an int.
    const double refineTrunc = std::isfinite(refineLevels) ? std::trunc(static_cast<double>(refineLevels)) : 0.0;
    const double firstRefined = static_cast<double>(levels) - refineTrunc - skipFinest;
    double h = 0.6;
    int replaced = 0;

    for (int j = 0; !functionals->isEmpty(); ++j) {
      currentFunctional = functionals->takeLast();
      if (skipFinest != 0 && j == levels - 1) {
        delete currentFunctional;
        currentFunctional = nullptr;
        break;
      }
      if (j >= firstRefined && j > 0) {
        replaceOptimizer(static_cast<double>(tolerance) * std::pow(10.0, replaced), stepFactor);
        a = a / 1024.0;
        ++replaced;
        if (b > a) a = b;
      }
      // The functionals work on the registration's own transform.
      currentFunctional->initTransform(transform);
      if (optimizer != nullptr) {
        optimizer->setFunctional(currentFunctional);
        if (!doResolution(j, levels, currentFunctional, a, g, skipFinest, message, progress) ||
            (progress != nullptr && progress->isInterrupted(true))) {
          abortRun(message);
          return false;
        }
        lastEnergy = static_cast<float>(currentFunctional->evaluate());
      }
      if (shrink) {
        a = a * h;
        if (h > 0.2) h = h - 0.05;
        g = g - (sampleFactor - 1) * b;
      }
      delete currentFunctional;
      currentFunctional = nullptr;
      if (optimizer != nullptr) optimizer->setFunctional(nullptr);
    }
  } catch (...) {
    // Leave nothing behind for the next run or the destructor to trip on.
    releaseRunObjects();
    throw;
  }
  doneRegistration(message);
  return true;
}

void WbVoxelRegistration::abortRun(QString& message) {
  if (runOpen()) {
    // The level left its functional and the end of the run to us.
    if (optimizer != nullptr) optimizer->setFunctional(nullptr);
    delete currentFunctional;
    currentFunctional = nullptr;
    doneRegistration(message);
  }
  currentFunctional = nullptr;
}

bool WbVoxelRegistration::doResolution(int level, int levels, WbRegFunctional* functional, double step,
                                       double lowerStep, int skipFinest, QString&, WbProgressInterface* progress) {
  for (;;) {
    enterResolution(level, levels, skipFinest, functional);
    optimizer->optimize(step, lowerStep);
    if (progress != nullptr && progress->isInterrupted(true)) return false;
    if (doneResolution(level, levels) != 0) return true;
  }
}

void WbVoxelRegistration::enterResolution(int, int, int, WbRegFunctional*) {}

int WbVoxelRegistration::doneResolution(int, int) { return 1; }

void WbVoxelRegistration::doneRegistration(QString& message) {
  message = elapsedTimeText(callback->watch.stop());
  // The current functional, if any, belongs to whoever ends the level.
  currentFunctional = nullptr;
  releaseRunObjects();
}

QString WbVoxelRegistration::elapsedTimeText(float seconds) {
  if (seconds >= 1000.0f && seconds < 1e15f) {
    // Round the total once; hours, minutes and seconds all come from it.
    const std::int64_t total = static_cast<std::int64_t>(std::floor(static_cast<double>(seconds) + 0.5));
    return QStringLiteral("elapsed time: %1 h, %2 min, %3 seconds")
        .arg(total / 3600)
        .arg(total / 60 % 60)
        .arg(total % 60);
  }
  return QStringLiteral("elapsed time: %1 seconds").arg(static_cast<double>(seconds), 0, 'f', 2);
}
