// The separable kernel resampler behind WbResampler::resample and
// WbRawData::downSampleZoom3D.
//
// Work plan: every input slice is resampled along x and then y into a plane
// of doubles (threads share the slices), then every output slice is formed
// along z from those planes (threads share the output slices). Each output
// value is computed from the same inputs with the same weights in the same
// order whichever thread computes it, so the result does not depend on the
// thread count.
#include "ZoomResample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "wblib/WbProgressInterface.h"
#include "wblib/WbVoxelTypes.h"

namespace wbzoom {
namespace {

constexpr double MaxSupport = 16.0;

// The input voxels and weights of every output voxel along one axis.
struct Taps {
  bool identity = false;
  std::vector<std::size_t> first;  // taps of output i: [first[i], first[i + 1])
  std::vector<int> index;
  std::vector<double> weight;
};

Taps axisTaps(int n, int nOut, WbZoomResampler::Filter filter, double support) {
  Taps taps;
  if (n == nOut) {
    taps.identity = true;
    return taps;
  }
  // Corner-to-corner positions; a single output voxel sits in the middle.
  const double step = nOut > 1 ? double(n - 1) / double(nOut - 1) : 0.0;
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
  }
  return taps;
}

// One output value from the values at `base + index * stride`. Written as
// v0 + sum w (v - v0) so that a constant comes out exactly.
inline double combine(const Taps& taps, int i, const double* base, std::size_t stride) {
  const std::size_t b = taps.first[i], e = taps.first[i + 1];
  const double v0 = base[static_cast<std::size_t>(taps.index[b]) * stride];
  double acc = 0.0;
  for (std::size_t j = b; j < e; ++j) acc += taps.weight[j] * (base[static_cast<std::size_t>(taps.index[j]) * stride] - v0);
  return v0 + acc;
}

template <class T>
T toVoxel(double v) {
  if constexpr (std::is_integral_v<T>) {
    const double lo = static_cast<double>(std::numeric_limits<T>::lowest());
    const double hi = static_cast<double>(std::numeric_limits<T>::max());
    const double r = std::round(v);
    if (!(r >= lo)) return std::numeric_limits<T>::lowest();
    if (r >= hi) return std::numeric_limits<T>::max();
    return static_cast<T>(r);
  } else {
    return static_cast<T>(v);
  }
}

// Runs fn(begin, end, worker) over [0, count) in contiguous blocks, one per
// worker; the calling thread takes block 0. A thread that cannot be started
// leaves its block to the calling thread.
template <class F>
void forBlocks(int count, int workers, F fn) {
  workers = std::clamp(workers, 1, std::max(count, 1));
  std::vector<std::thread> started;
  std::vector<int> inline_blocks;
  for (int t = 1; t < workers; ++t) {
    const int b = static_cast<int>(static_cast<long long>(count) * t / workers);
    const int e = static_cast<int>(static_cast<long long>(count) * (t + 1) / workers);
    try {
      started.emplace_back(fn, b, e, t);
    } catch (const std::system_error&) {
      inline_blocks.push_back(t);
    }
  }
  fn(0, static_cast<int>(static_cast<long long>(count) / workers), 0);
  for (std::thread& th : started) th.join();
  for (int t : inline_blocks) {
    const int b = static_cast<int>(static_cast<long long>(count) * t / workers);
    const int e = static_cast<int>(static_cast<long long>(count) * (t + 1) / workers);
    fn(b, e, t);
  }
}

template <class T>
void run(const Request& rq, const Taps& tx, const Taps& ty, const Taps& tz, WbProgressInterface* progress) {
  const std::size_t C = static_cast<std::size_t>(rq.components);
  const int nx = rq.inDims[0], ny = rq.inDims[1], nz = rq.inDims[2];
  const int mx = rq.outDims[0], my = rq.outDims[1], mz = rq.outDims[2];
  const std::size_t inRow = static_cast<std::size_t>(nx) * C;
  const std::size_t inPlane = inRow * static_cast<std::size_t>(ny);
  const std::size_t midRow = static_cast<std::size_t>(mx) * C;  // after the x pass
  const std::size_t outPlane = midRow * static_cast<std::size_t>(my);
  const T* src = static_cast<const T*>(rq.src);
  T* dst = static_cast<T*>(rq.dst);

  const int workers = std::max(1, std::min(rq.threads, std::max(nz, mz)));
  // Planes resampled along x and y, one per input slice.
  std::vector<double> planes(outPlane * static_cast<std::size_t>(nz));
  std::vector<std::vector<double>> scratch(static_cast<std::size_t>(workers));
  for (auto& s : scratch) s.resize(std::max(inRow, midRow) * static_cast<std::size_t>(ny) + inRow);

  forBlocks(nz, workers, [&](int zb, int ze, int worker) {
    std::vector<double>& work = scratch[static_cast<std::size_t>(worker)];
    double* line = work.data();                // one input row as doubles
    double* xdone = work.data() + inRow;       // mx x ny after the x pass
    for (int z = zb; z < ze; ++z) {
      const T* slice = src + inPlane * static_cast<std::size_t>(z);
      double* plane = planes.data() + outPlane * static_cast<std::size_t>(z);
      for (int y = 0; y < ny; ++y) {
        const T* row = slice + inRow * static_cast<std::size_t>(y);
        double* out = xdone + midRow * static_cast<std::size_t>(y);
        for (std::size_t k = 0; k < inRow; ++k) line[k] = static_cast<double>(row[k]);
        if (tx.identity) {
          std::copy(line, line + inRow, out);
        } else {
          for (int x = 0; x < mx; ++x)
            for (std::size_t c = 0; c < C; ++c) out[static_cast<std::size_t>(x) * C + c] = combine(tx, x, line + c, C);
        }
      }
      if (ty.identity) {
        std::copy(xdone, xdone + outPlane, plane);
      } else {
        for (int y = 0; y < my; ++y)
          for (std::size_t k = 0; k < midRow; ++k) plane[midRow * static_cast<std::size_t>(y) + k] = combine(ty, y, xdone + k, midRow);
      }
    }
  });
  if (progress) progress->setProgress(0.5f);

  forBlocks(mz, workers, [&](int zb, int ze, int) {
    for (int z = zb; z < ze; ++z) {
      T* out = dst + outPlane * static_cast<std::size_t>(z);
      if (tz.identity) {
        const double* plane = planes.data() + outPlane * static_cast<std::size_t>(z);
        for (std::size_t k = 0; k < outPlane; ++k) out[k] = toVoxel<T>(plane[k]);
      } else {
        for (std::size_t k = 0; k < outPlane; ++k) out[k] = toVoxel<T>(combine(tz, z, planes.data() + k, outPlane));
      }
    }
  });
  if (progress) progress->setProgress(1.0f);
}

}  // namespace

bool checkArguments(const Request& rq, double reserved, int filterType, const char* caller, WbString& error) {
  auto refuse = [&](const QString& reason) {
    error = QStringLiteral("%1(): %2").arg(QString::fromLatin1(caller), reason);
    return false;
  };
  if (rq.src == nullptr || rq.dst == nullptr) return refuse(QStringLiteral("null voxel pointer"));
  if (!rq.type.isValid()) return refuse(QStringLiteral("unsupported voxel type %1").arg(rq.type.code()));
  if (rq.components < 1) return refuse(QStringLiteral("components must be at least 1"));
  for (int a = 0; a < 3; ++a)
    if (rq.inDims[a] < 1 || rq.outDims[a] < 1) return refuse(QStringLiteral("dimensions must be at least 1"));
  if (rq.filter == nullptr) return refuse(QStringLiteral("no filter"));
  if (!(rq.support > 0.0 && rq.support <= MaxSupport))
    return refuse(QStringLiteral("filter support must be above 0 and at most %1").arg(MaxSupport));
  if (filterType != WbResampler::Separable) return refuse(QStringLiteral("unknown filter type %1").arg(filterType));
  if (reserved != 0.0) return refuse(QStringLiteral("the reserved argument must be 0"));
  // Every byte count below must fit a size_t (and the voxel counts an int64).
  const double limit = static_cast<double>(std::numeric_limits<std::int64_t>::max()) / 16.0;
  for (const WbVec3i* d : {&rq.inDims, &rq.outDims}) {
    double bytes = double((*d)[0]) * (*d)[1] * (*d)[2] * rq.components * 8.0;
    if (bytes > limit) return refuse(QStringLiteral("volume too large"));
  }
  return true;
}

bool resample(const Request& rq, const char* caller, WbString& error, WbProgressInterface* progress) {
  try {
    const Taps tx = axisTaps(rq.inDims[0], rq.outDims[0], rq.filter, rq.support);
    const Taps ty = axisTaps(rq.inDims[1], rq.outDims[1], rq.filter, rq.support);
    const Taps tz = axisTaps(rq.inDims[2], rq.outDims[2], rq.filter, rq.support);
    wbVisitVoxelType(rq.type, [&](auto voxel) {
      run<typename decltype(voxel)::type>(rq, tx, ty, tz, progress);
    });
  } catch (const std::bad_alloc&) {
    error = QStringLiteral("%1(): out of memory").arg(QString::fromLatin1(caller));
    return false;
  }
  return true;
}

}  // namespace wbzoom
