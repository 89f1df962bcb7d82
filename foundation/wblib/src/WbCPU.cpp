#include "wblib/WbCPU.h"

#include <thread>

int WbCPUInfo::getMaxThreadCount() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}
