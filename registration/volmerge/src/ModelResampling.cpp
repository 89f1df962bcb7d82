#include "ModelResampling.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "wblib/WbVoxelTypes.h"

WbBoundingBox transformedModelBox(const WbBox3f& b, const WbMat4<float>& M) {
  WbBoundingBox out;  // count 3, every pair empty
  const float xs[2] = {b.min(0), b.max(0)}, ys[2] = {b.min(1), b.max(1)}, zs[2] = {b.min(2), b.max(2)};
  bool first = true;
  for (float x : xs)
    for (float y : ys)
      for (float z : zs) {
        WbVec3f p;
        M.multVecMatrix(WbVec3f(x, y, z), p);
        for (int a = 0; a < 3; ++a) {
          if (first || p[a] < out.min(a)) out.min(a) = p[a];
          if (first || p[a] > out.max(a)) out.max(a) = p[a];
        }
        first = false;
      }
  return out;
}

std::optional<WbBox3i> encompassingBox(const WbBox3f& referenceBox, const WbVec3f& referenceVoxelSize,
                                       const WbBox3f& modelBox, const WbMat4<float>& M) {
  const WbBoundingBox mapped = transformedModelBox(modelBox, M);
  // 2^31 is exact in float, 2^31 - 1 is not: a bound must lie below the
  // former.
  constexpr float kIntEnd = 2147483648.0f;
  auto inIntRange = [](float v) { return v >= -kIntEnd && v < kIntEnd; };
  WbBox3i box;
  for (int a = 0; a < 3; ++a) {
    const float lo = std::min(referenceBox.min(a), mapped.min(a));
    const float hi = std::max(referenceBox.max(a), mapped.max(a));
    const float s = 1.0f / referenceVoxelSize[a];
    const float first = std::floor(s * lo), last = std::ceil(s * hi);
    if (!inIntRange(first) || !inIntRange(last)) return std::nullopt;
    box.min(a) = static_cast<int>(first);
    box.max(a) = static_cast<int>(last);
    if (static_cast<long long>(box.max(a)) - box.min(a) + 1 > std::numeric_limits<int>::max()) return std::nullopt;
  }
  return box;
}

std::size_t boxVoxelCount(const WbBox3i& box) {
  std::size_t count = 1;
  for (int a = 0; a < 3; ++a) {
    const long long n = static_cast<long long>(box.max(a)) - box.min(a) + 1;
    if (n <= 0) return 0;
    count *= static_cast<std::size_t>(n);
  }
  return count;
}

namespace {

// A float value stored as T: integer types truncate toward zero and keep the
// low bits of the type (as a conversion through a wide integer does); a value
// past the 64-bit range, or not a number, is taken as 0 or the nearest
// bound first so that the conversion stays defined.
template <class T>
T storeAs(float v) {
  if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(v);
  } else {
    if (std::isnan(v)) return T(0);
    if constexpr (std::is_same_v<T, std::int32_t>) {
      // Single precision cannot hold 2^31 - 1: saturate at the type's bounds.
      if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
      if (v < -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
      return static_cast<T>(v);
    } else {
      const float clamped = std::min(std::max(v, -9.2e18f), 9.2e18f);
      return static_cast<T>(static_cast<long long>(clamped));
    }
  }
}

template <class T>
float sampleAt(const T* m, std::size_t index) {
  return static_cast<float>(m[index]);
}

}  // namespace

template <class T>
float interpolateTrilinear(const T* model, const WbVec3i& dims, const WbVec3f& q) {
  int i0[3], i1[3];
  float f[3];
  for (int a = 0; a < 3; ++a) {
    const float base = std::floor(q[a]);
    f[a] = q[a] - base;
    const float hiIndex = static_cast<float>(dims[a] - 1);
    // Clamped in float first so that any position (not a number: 0)
    // converts safely.
    auto clampIndex = [hiIndex](float v) { return v > hiIndex ? hiIndex : (v >= 0.0f ? v : 0.0f); };
    const float c0 = clampIndex(base);
    const float c1 = clampIndex(base + 1.0f);
    i0[a] = static_cast<int>(c0);
    i1[a] = static_cast<int>(c1);
  }
  const std::size_t nx = static_cast<std::size_t>(dims[0]);
  const std::size_t nxy = nx * static_cast<std::size_t>(dims[1]);
  auto at = [&](int x, int y, int z) {
    return static_cast<std::size_t>(z) * nxy + static_cast<std::size_t>(y) * nx + static_cast<std::size_t>(x);
  };
  if constexpr (std::is_same_v<T, double>) {
    const double fx = f[0], fy = f[1], fz = f[2];
    const double gx = static_cast<double>(1.0f - f[0]), gy = static_cast<double>(1.0f - f[1]),
                 gz = static_cast<double>(1.0f - f[2]);
    double c[2][2];
    for (int xi = 0; xi < 2; ++xi)
      for (int yi = 0; yi < 2; ++yi) {
        const int x = xi ? i1[0] : i0[0], y = yi ? i1[1] : i0[1];
        c[xi][yi] = model[at(x, y, i0[2])] * gz + model[at(x, y, i1[2])] * fz;
      }
    const double cx0 = c[0][0] * gy + c[0][1] * fy;
    const double cx1 = c[1][0] * gy + c[1][1] * fy;
    return static_cast<float>(gx * cx0 + fx * cx1);
  } else {
    const float gz = 1.0f - f[2], gy = 1.0f - f[1], gx = 1.0f - f[0];
    float c[2][2];
    for (int xi = 0; xi < 2; ++xi)
      for (int yi = 0; yi < 2; ++yi) {
        const int x = xi ? i1[0] : i0[0], y = yi ? i1[1] : i0[1];
        const float v = sampleAt(model, at(x, y, i0[2])) * gz + sampleAt(model, at(x, y, i1[2])) * f[2];
        c[xi][yi] = static_cast<float>(storeAs<T>(v));
      }
    const float cx0 = static_cast<float>(storeAs<T>(c[0][0] * gy + c[0][1] * f[1]));
    const float cx1 = static_cast<float>(storeAs<T>(c[1][0] * gy + c[1][1] * f[1]));
    return gx * cx0 + f[0] * cx1;
  }
}

template <class T>
void resampleModelSlices(T* out, const WbBox3f& outBox, const WbVec3i& outDims, const WbMat4<float>& inverse,
                         const T* model, const WbBox3f& modelBox, const WbVec3i& modelDims, KernelTeam& team,
                         int threads) {
  float spacing[3], modelSpacing[3];
  for (int a = 0; a < 3; ++a) {
    spacing[a] = (outBox.max(a) - outBox.min(a)) / static_cast<float>(std::max(outDims[a] - 1, 1));
    modelSpacing[a] = (modelBox.max(a) - modelBox.min(a)) / static_cast<float>(std::max(modelDims[a] - 1, 1));
  }
  const long long nx = outDims[0], ny = outDims[1];
  // One output slice per chunk; every slice is written by the one thread that takes it.
  auto slice = [&](int chunk, int, bool) {
    const long long k = chunk;
    const float wz = static_cast<float>(k) * spacing[2] + outBox.min(2);
    for (long long j = 0; j < ny; ++j) {
      const float wy = static_cast<float>(j) * spacing[1] + outBox.min(1);
      T* row = out + static_cast<std::size_t>((k * ny + j) * nx);
      for (long long i = 0; i < nx; ++i) {
        const float wx = static_cast<float>(i) * spacing[0] + outBox.min(0);
        WbVec3f p;
        inverse.multVecMatrix(WbVec3f(wx, wy, wz), p);
        const bool inside = p[0] >= modelBox.min(0) && p[0] <= modelBox.max(0) && p[1] >= modelBox.min(1) &&
                            p[1] <= modelBox.max(1) && p[2] >= modelBox.min(2) && p[2] <= modelBox.max(2);
        if (!inside) {
          row[i] = T(0);
          continue;
        }
        const WbVec3f q((p[0] - modelBox.min(0)) / modelSpacing[0], (p[1] - modelBox.min(1)) / modelSpacing[1],
                        (p[2] - modelBox.min(2)) / modelSpacing[2]);
        row[i] = storeAs<T>(interpolateTrilinear(model, modelDims, q));
      }
    }
  };
  team.run(threads, outDims[2], slice);
}

bool resampleModel(void* out, const WbBox3i& box, const ResampleModel& model, const WbMat4<float>& modelTransform,
                   int threads) {
  WbBox3f outBox;
  WbVec3i outDims;
  for (int a = 0; a < 3; ++a) {
    const float lo = static_cast<float>(box.min(a)) * model.voxelSize[a];
    const float hi = static_cast<float>(box.max(a)) * model.voxelSize[a];
    outBox.min(a) = std::min(lo, hi);
    outBox.max(a) = std::max(lo, hi);
    outDims[a] = box.max(a) - box.min(a) + 1;
  }
  const WbMat4<float> inverse = modelTransform.inverse();
  const void* voxels = model.data.pointer();
  KernelTeam team;  // its threads end with the call
  return wbVisitVoxelType<WbRegistrationVoxelTypes>(model.data.type(), [&](auto voxel) {
    using T = typename decltype(voxel)::type;
    resampleModelSlices(static_cast<T*>(out), outBox, outDims, inverse, static_cast<const T*>(voxels), model.box,
                        model.dims, team, threads);
  });
}

#define VOLMERGE_RESAMPLE_INSTANCES(T)                                                                     \
  template float interpolateTrilinear<T>(const T*, const WbVec3i&, const WbVec3f&);                        \
  template void resampleModelSlices<T>(T*, const WbBox3f&, const WbVec3i&, const WbMat4<float>&, const T*, \
                                       const WbBox3f&, const WbVec3i&, KernelTeam&, int);
VOLMERGE_RESAMPLE_INSTANCES(std::uint8_t)
VOLMERGE_RESAMPLE_INSTANCES(std::int16_t)
VOLMERGE_RESAMPLE_INSTANCES(std::uint16_t)
VOLMERGE_RESAMPLE_INSTANCES(std::int32_t)
VOLMERGE_RESAMPLE_INSTANCES(float)
VOLMERGE_RESAMPLE_INSTANCES(double)
#undef VOLMERGE_RESAMPLE_INSTANCES
