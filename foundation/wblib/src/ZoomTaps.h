#ifndef WBLIB_ZOOMTAPS_H
#define WBLIB_ZOOMTAPS_H

#include <cstddef>
#include <vector>

#include "wblib/WbResampler.h"

namespace wbzoom {

// The input voxels and weights of every output voxel along one axis.
struct Taps {
  bool identity = false;           // the axis keeps its size: output i is input i
  std::vector<std::size_t> first;  // taps of output i: [first[i], first[i + 1])
  std::vector<int> index;
  std::vector<double> weight;
  std::vector<int> lowest, highest;  // per output, its smallest and largest input index

  // The input indices that outputs [begin, end) read lie in [low, high].
  void inputRange(int begin, int end, int& low, int& high) const;
  // Taps of outputs [begin, end); an identity axis counts one per output.
  std::size_t tapCount(int begin, int end) const;
};

// The taps of an axis of n input voxels resampled to nOut, as WbZoomResampler
// documents: corner-to-corner positions, the kernel widened when shrinking,
// weights normalised to sum 1, edges clamped.
Taps axisTaps(int n, int nOut, WbZoomResampler::Filter filter, double support);

}  // namespace wbzoom

#endif
