#include "wblib/WbWatch.h"

WbWatch::WbWatch() : started_(), running_(false) {}

void WbWatch::start() {
  started_ = std::chrono::steady_clock::now();
  running_ = true;
}

float WbWatch::stop() {
  if (!running_) return 0.0f;
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started_;
  return static_cast<float>(elapsed.count());
}
