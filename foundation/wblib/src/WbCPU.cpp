#include "wblib/WbCPU.h"

#include <sched.h>

#include <thread>

int WbCPUInfo::getMaxThreadCount() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int n = CPU_COUNT(&allowed);
    if (n > 0) return n;
  }
  // A machine with more processors than a cpu_set_t holds.
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}
