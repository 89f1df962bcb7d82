#include "wblib/WbResampler.h"

#include <cmath>

#include "ZoomResample.h"

double WbZoomResampler::bell_filter(double t) {
  t = std::fabs(t);
  if (t < 0.5) return 0.75 - t * t;
  if (t < 1.5) {
    t -= 1.5;
    return 0.5 * t * t;
  }
  return 0.0;
}

bool WbResampler::resample(const WbTypedData3D& out, const WbTypedData3D& in, const WbVec3f& newDims, int threads,
                           double reserved, WbZoomResampler::Filter filter, double support, int filterType,
                           WbString& error, WbProgressInterface* progress) {
  static const char* const caller = "WbResampler::resample";
  if (out.data().type() != in.data().type()) {
    error = QStringLiteral("%1(): the output must have the voxel type of the input").arg(QLatin1String(caller));
    return false;
  }
  if (out.components() != in.components()) {
    error = QStringLiteral("%1(): the output must have the components of the input").arg(QLatin1String(caller));
    return false;
  }
  for (int a = 0; a < 3; ++a)
    if (newDims[a] != static_cast<float>(out.dims()[a])) {
      error = QStringLiteral("%1(): the new dimensions differ from those of the output").arg(QLatin1String(caller));
      return false;
    }
  wbzoom::Request rq;
  rq.src = in.data().pointer();
  rq.dst = out.data().pointer();
  rq.type = in.data().type();
  rq.components = in.components();
  rq.inDims = in.dims();
  rq.outDims = out.dims();
  rq.threads = threads;
  rq.filter = filter;
  rq.support = support;
  if (!wbzoom::checkArguments(rq, reserved, filterType, caller, error)) return false;
  return wbzoom::resample(rq, caller, error, progress);
}
