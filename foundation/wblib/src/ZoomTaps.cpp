/*
 * Works out, for one axis, which input voxels feed each output voxel and with what weights.
 * axisTaps appends the taps of the outputs in order to flat lists, closing each output with an
 * entry in first and noting its lowest and highest input. inputRange and tapCount read these
 * tables back for a run of outputs; an identity axis has no tables, so both answer from the range
 * itself.
 */
#include "ZoomTaps.h"

#include <algorithm>
#include <cmath>

namespace wbzoom {

void Taps::inputRange(int begin, int end, int& low, int& high) const {
  if (identity) {
    low = begin;
    high = end - 1;
    return;
  }
  // The range must not be empty here, since the result of the search is dereferenced.
  low = *std::min_element(lowest.begin() + begin, lowest.begin() + end);
  high = *std::max_element(highest.begin() + begin, highest.begin() + end);
}

std::size_t Taps::tapCount(int begin, int end) const {
  return identity ? static_cast<std::size_t>(end - begin) : first[end] - first[begin];
}

Taps axisTaps(int n, int nOut, WbZoomResampler::Filter filter, double support) {
  Taps taps;
  if (n == nOut) {
    taps.identity = true;
    return taps;
  }
  // Corner-to-corner positions; a single output voxel sits in the middle.
  const double step = nOut > 1 ? double(n - 1) / double(nOut - 1) : 0.0;
  // Shrinking 9 voxels to 3 gives step 4, so a support of 1 reaches 4 input voxels to each side;
  // when enlarging, the width stays 1.
  const double width = std::max(1.0, nOut > 1 ? step : double(n - 1));
  const double radius = support * width;
  taps.first.reserve(static_cast<std::size_t>(nOut) + 1);
  taps.first.push_back(0);
  for (int i = 0; i < nOut; ++i) {
    const double x = nOut > 1 ? i * step : (n - 1) / 2.0;
    const long long lo = static_cast<long long>(std::ceil(x - radius));
    const long long hi = static_cast<long long>(std::floor(x + radius));
    const std::size_t start = taps.index.size();
    double sum = 0.0;
    for (long long k = lo; k <= hi; ++k) {
      const double w = filter((double(k) - x) / width);
      if (!(w != 0.0) || !std::isfinite(w)) continue;
      // A tap beyond the edge keeps its weight but reads the edge voxel, so one index can occur
      // several times for an output.
      taps.index.push_back(static_cast<int>(std::clamp<long long>(k, 0, n - 1)));
      taps.weight.push_back(w);
      sum += w;
    }
    if (!(sum > 0.0) || !std::isfinite(sum)) {
      // The kernel gave nothing usable here: take the nearest voxel.
      taps.index.resize(start);
      taps.weight.resize(start);
      taps.index.push_back(static_cast<int>(std::clamp<long long>(std::llround(x), 0, n - 1)));
      taps.weight.push_back(1.0);
    } else {
      for (std::size_t j = start; j < taps.index.size(); ++j) taps.weight[j] /= sum;
    }
    taps.first.push_back(taps.index.size());
    const auto used = taps.index.begin() + static_cast<std::ptrdiff_t>(start);
    taps.lowest.push_back(*std::min_element(used, taps.index.end()));
    taps.highest.push_back(*std::max_element(used, taps.index.end()));
  }
  return taps;
}

}  // namespace wbzoom
