#ifndef WBLIB_WBRAWDATA_H
#define WBLIB_WBRAWDATA_H

#include <cstdint>

#include "wblib/WbExport.h"
#include "wblib/WbResampler.h"
#include "wblib/WbString.h"
#include "wblib/WbTypedPointer.h"
#include "wblib/WbVec.h"

class WbProgressInterface;

// Operations on bare voxel buffers.
class WBLIB_EXPORT WbRawData {
 public:
  // The smallest and largest of `count` voxels, as floats. Values that are
  // not a number are left out; with `excludeLowest` so are values at or
  // below `lowest` (a padding value). Returns false, with min = max = 0, when
  // no voxel counted or an argument is refused (null voxels, unknown type,
  // negative count).
  static bool getRange(const WbTypedPointer& data, std::int64_t count, float& min, float& max, bool excludeLowest,
                       float lowest);

  // `dst` (a buffer of newDims voxels of the source type, `components`
  // values each) receives `src` of `srcDims` resampled to `newDims`, as
  // WbResampler::resample does; `zoomDims` must equal `newDims`.
  static bool downSampleZoom3D(void* dst, const WbTypedPointer& src, int components, const WbVec3i& srcDims,
                               const WbVec3i& newDims, const WbVec3f& zoomDims, int threads, double reserved,
                               WbZoomResampler::Filter filter, double support, int filterType, WbString& error,
                               WbProgressInterface* progress);
};

#endif
