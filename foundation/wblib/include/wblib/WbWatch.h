#ifndef WBLIB_WBWATCH_H
#define WBLIB_WBWATCH_H

#include <chrono>

#include "wblib/WbExport.h"

// A stopwatch on the monotonic clock.
class WBLIB_EXPORT WbWatch {
 public:
  WbWatch();
  // Starts (or restarts) timing.
  void start();
  // Seconds since the last start (0 when never started).
  float stop();

 private:
  std::chrono::steady_clock::time_point started_;
  bool running_;
};

#endif
