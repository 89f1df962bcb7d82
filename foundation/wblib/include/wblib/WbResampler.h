#ifndef WBLIB_WBRESAMPLER_H
#define WBLIB_WBRESAMPLER_H

#include "wblib/WbExport.h"
#include "wblib/WbString.h"
#include "wblib/WbTypedPointer.h"
#include "wblib/WbVec.h"

class WbProgressInterface;

// Resampling of volumes to new dimensions with a filter kernel.
//
// Geometry: the volume keeps its box, and the voxel size along an axis of n
// voxels is extent / (n - 1), so the first and last voxels stay on the box
// corners: output voxel i' of n' lies at input position i' (n - 1) / (n' - 1)
// (a single output voxel lies at the middle). Each axis is a separate pass.
// When an axis shrinks by a factor s the kernel is widened by s; when it
// grows the kernel keeps its width. Weights are normalised to sum 1, and
// positions beyond the edges take the edge voxel. Integer types are rounded
// to the nearest value (and kept in their range); an axis whose size does
// not change is copied unchanged. The work is split over threads by bands
// of rows and blocks of slices, and the result depends neither on the
// thread count nor on the processor's vector instructions.
class WBLIB_EXPORT WbZoomResampler {
 public:
  using Filter = double (*)(double);

  // The bell filter: 0.75 - t^2 below |t| = 0.5, 0.5 (|t| - 1.5)^2 below 1.5,
  // 0 beyond; its support is 1.5.
  static double bell_filter(double t);
  static constexpr double bell_support = 1.5;
};

class WBLIB_EXPORT WbResampler {
 public:
  enum FilterType {
    // Separable passes with the filter function and support given.
    Separable = 2
  };

  // Fills `out` with `in` resampled to `newDims` (which must equal the dims
  // of `out`) in the voxel type of `in` (which `out` must share), on up to
  // `threads` threads. `reserved` must be 0. `filter` with its `support`
  // gives the weights; `filterType` must be Separable. Returns false with a
  // text in `error` when an argument is refused (then `out` is not written).
  // `progress` (may be null) hears the fraction done, from the calling
  // thread only, and 1 at the end.
  static bool resample(const WbTypedData3D& out, const WbTypedData3D& in, const WbVec3f& newDims, int threads,
                       double reserved, WbZoomResampler::Filter filter, double support, int filterType, WbString& error,
                       WbProgressInterface* progress);
};

#endif
