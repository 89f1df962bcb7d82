#include "wbalignkit/WbRegOptimizerCallback.h"

WbRegOptimizerCallback::WbRegOptimizerCallback() : interrupted(false), watch(), energy(0.0f), progress(0.0f) {}

WbRegOptimizerCallback::~WbRegOptimizerCallback() = default;

bool WbRegOptimizerCallback::checkForInterrupt() { return false; }
