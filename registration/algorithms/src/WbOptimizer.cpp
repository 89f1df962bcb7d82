#include "wbalignkit/WbOptimizer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "wbalignkit/WbRegFunctional.h"

WbOptimizer::WbOptimizer(WbRegOptimizerCallback* callback)
    : callback(callback),
      level(0),
      updateStepScaleVector(false),
      functional(nullptr),
      transform(nullptr),
      currentLevel(0),
      numLevels(1),
      currentStep(0),
      numSteps(0) {}

WbOptimizer::~WbOptimizer() = default;

void WbOptimizer::setLevel(short newLevel) { level = newLevel; }

void WbOptimizer::setFunctional(WbRegFunctional* f) {
  functional = f;
  transform = f ? f->getTransform() : nullptr;
}

void WbOptimizer::setResolution(int newLevel, int levels, int step, int steps) {
  if (newLevel == -1) {
    ++currentStep;
    return;
  }
  currentLevel = newLevel + 1;
  if (levels != -1) numLevels = levels;
  currentStep = step == -1 ? newLevel + 1 : step + 1;
  numSteps = steps == -1 ? numLevels : steps;
}

void WbOptimizer::makeComment(WbDVector<double> values, char* buffer, std::size_t bufferSize) {
  if (buffer == nullptr || bufferSize == 0) return;
  const int count = values.size() < 15 ? values.size() : 15;
  std::string text = "pV: (";
  char number[512];  // %f of the largest double needs 317 characters
  for (int i = 0; i < count; ++i) {
    std::snprintf(number, sizeof number, "%f", values[i]);
    if (i > 0) text += ',';
    text += number;
  }
  text += ')';
  const std::size_t n = std::min(text.size(), bufferSize - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}
