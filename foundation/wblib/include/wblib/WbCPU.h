#ifndef WBLIB_WBCPU_H
#define WBLIB_WBCPU_H

#include "wblib/WbExport.h"

// Facts about the processor. WbCPU is the one instance callers use
// (WbCPU.getMaxThreadCount()); it holds no state.
class WBLIB_EXPORT WbCPUInfo {
 public:
  // The number of processors the calling thread may run on (its CPU
  // affinity, which a host's taskset or a container's CPU set narrows),
  // asked anew at each call; at least 1.
  static int getMaxThreadCount();
};

inline constexpr WbCPUInfo WbCPU{};

#endif
