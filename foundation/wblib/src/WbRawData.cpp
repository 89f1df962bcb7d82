#include "wblib/WbRawData.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "ZoomResample.h"
#include "wblib/WbVoxelTypes.h"

namespace {

template <class T>
bool rangeOf(const T* v, std::int64_t count, float& min, float& max, bool excludeLowest, float lowest) {
  float lo = std::numeric_limits<float>::infinity();
  float hi = -std::numeric_limits<float>::infinity();
  bool any = false;
  for (std::int64_t i = 0; i < count; ++i) {
    const float f = static_cast<float>(v[i]);
    if (f != f) continue;
    if (excludeLowest && f <= lowest) continue;
    if (f < lo) lo = f;
    if (f > hi) hi = f;
    any = true;
  }
  if (!any) return false;
  min = lo;
  max = hi;
  return true;
}

}  // namespace

bool WbRawData::getRange(const WbTypedPointer& data, std::int64_t count, float& min, float& max, bool excludeLowest,
                         float lowest) {
  min = 0.0f;
  max = 0.0f;
  if (count < 0 || (count > 0 && data.pointer() == nullptr)) return false;
  bool any = false;
  wbVisitVoxelType(data.type(), [&](auto voxel) {
    using T = typename decltype(voxel)::type;
    any = rangeOf(static_cast<const T*>(data.pointer()), count, min, max, excludeLowest, lowest);
  });
  return any;
}

bool WbRawData::downSampleZoom3D(void* dst, const WbTypedPointer& src, int components, const WbVec3i& srcDims,
                                 const WbVec3i& newDims, const WbVec3f& zoomDims, int threads, double reserved,
                                 WbZoomResampler::Filter filter, double support, int filterType, WbString& error,
                                 WbProgressInterface* progress) {
  static const char* const caller = "WbRawData::downSampleZoom3D";
  for (int a = 0; a < 3; ++a)
    if (zoomDims[a] != static_cast<float>(newDims[a])) {
      error = QStringLiteral("%1(): the zoom dimensions differ from the new dimensions").arg(QLatin1String(caller));
      return false;
    }
  wbzoom::Request rq;
  rq.src = src.pointer();
  rq.dst = dst;
  rq.type = src.type();
  rq.components = components;
  rq.inDims = srcDims;
  rq.outDims = newDims;
  rq.threads = threads;
  rq.filter = filter;
  rq.support = support;
  if (!wbzoom::checkArguments(rq, reserved, filterType, caller, error)) return false;
  return wbzoom::resample(rq, caller, error, progress);
}
