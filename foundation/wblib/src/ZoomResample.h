#ifndef WBLIB_ZOOMRESAMPLE_H
#define WBLIB_ZOOMRESAMPLE_H

#include "wblib/WbPrimType.h"
#include "wblib/WbResampler.h"
#include "wblib/WbString.h"
#include "wblib/WbVec.h"

class WbProgressInterface;

namespace wbzoom {

// What both public entry points hand to the resampler.
struct Request {
  const void* src = nullptr;
  void* dst = nullptr;
  WbPrimType type;
  int components = 1;
  WbVec3i inDims;
  WbVec3i outDims;
  int threads = 1;
  WbZoomResampler::Filter filter = nullptr;
  double support = 0.0;
  // False keeps to the base instruction set even where wider vectors run
  // (the results are the same; this lets both be compared).
  bool widest = true;
};

// Checks the arguments shared by both entry points; on refusal writes
// "<caller>(): <reason>" into `error` and returns false.
bool checkArguments(const Request& request, double reserved, int filterType, const char* caller, WbString& error);

// Resamples as WbZoomResampler documents. The arguments must have passed
// checkArguments. False (with a text in `error`) only when memory runs out.
bool resample(const Request& request, const char* caller, WbString& error, WbProgressInterface* progress);

}  // namespace wbzoom

#endif
