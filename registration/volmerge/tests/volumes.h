// Test volumes of any voxel type, and the plain scalar walk that serves as
// the oracle of the metric kernels.
#ifndef VOLMERGE_TESTS_VOLUMES_H
#define VOLMERGE_TESTS_VOLUMES_H

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "KernelGrid.h"
#include "MetricKernels.h"
#include "volmerge/TypedData.h"
#include "wbalignkit/WbRegMetric.h"
#include "wblib/WbBox.h"
#include "wblib/WbVoxelTypes.h"

// QString in test failures.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

// A dense volume that owns its voxels.
class Volume {
public:
  Volume(WbPrimType type, const WbVec3i& dims, const WbBox3f& box)
      : type_(type), dims_(dims), box_(box), storage_((count() * type.size() + 7) / 8 + 1) {}

  // Sets every voxel to value(index), converted to the voxel type.
  void fill(const std::function<double(std::int64_t)>& value) {
    wbVisitVoxelType(type_, [&](auto entry) {
      using T = typename decltype(entry)::type;
      T* v = reinterpret_cast<T*>(storage_.data());
      for (std::int64_t i = 0; i < count(); ++i) v[i] = static_cast<T>(value(i));
    });
  }
  double at(std::int64_t index) const {
    double out = 0;
    wbVisitVoxelType(type_, [&](auto entry) {
      using T = typename decltype(entry)::type;
      out = static_cast<double>(reinterpret_cast<const T*>(storage_.data())[index]);
    });
    return out;
  }
  std::int64_t count() const { return std::int64_t(dims_[0]) * dims_[1] * dims_[2]; }
  void* data() { return storage_.data(); }
  WbTypedPointer pointer() { return WbTypedPointer(storage_.data(), type_); }
  const WbVec3i& dims() const { return dims_; }
  const WbBox3f& box() const { return box_; }
  WbPrimType type() const { return type_; }
  // A descriptor over the voxels (identity transform).
  std::unique_ptr<TypedData> descriptor() { return std::make_unique<TypedData>(pointer(), dims_, WbBoundingBox(box_)); }

private:
  WbPrimType type_;
  WbVec3i dims_;
  WbBox3f box_;
  std::vector<double> storage_;  // 8-byte aligned for every type
};

// A box from 0 with one millimetre per voxel.
inline WbBox3f unitBox(const WbVec3i& dims) {
  return WbBox3f(0, float(dims[0] - 1), 0, float(dims[1] - 1), 0, float(dims[2] - 1));
}

// The scalar oracle: every reference voxel in turn, its model position by a
// matrix product of its own, the inside test per voxel and per axis (a
// growing axis excludes its lower face, a shrinking one its upper face, a
// constant axis includes both and is tested at the row's start), the
// trilinear sample written out on doubles, and the metric's own increment
// for each pair (incrementSamplesTotal for a voxel outside the model).
inline void oracleWalk(Volume& reference, Volume& model, const KernelGrid& g, WbRegMetric& metric) {
  const WbVec3i& md = model.dims();
  auto sample = [&](const double p[3]) {
    std::int64_t i[3], n[3] = {md[0], md[1], md[2]};
    double f[3];
    for (int k = 0; k < 3; ++k) {
      double c = p[k] >= 0 ? p[k] : 0;
      i[k] = std::min<std::int64_t>(std::int64_t(c), n[k] - 1);
      f[k] = c - double(i[k]);
    }
    auto v = [&](int dx, int dy, int dz) {
      std::int64_t x = std::min(i[0] + dx, n[0] - 1), y = std::min(i[1] + dy, n[1] - 1),
                   z = std::min(i[2] + dz, n[2] - 1);
      return model.at((z * n[1] + y) * n[0] + x);
    };
    auto lerp = [](double a, double b, double t) { return (b - a) * t + a; };
    double c0 = lerp(lerp(v(0, 0, 0), v(1, 0, 0), f[0]), lerp(v(0, 1, 0), v(1, 1, 0), f[0]), f[1]);
    double c1 = lerp(lerp(v(0, 0, 1), v(1, 0, 1), f[0]), lerp(v(0, 1, 1), v(1, 1, 1), f[0]), f[1]);
    return lerp(c0, c1, f[2]);
  };
  const WbVec3i& rd = reference.dims();
  for (int z = 0; z < rd[2]; ++z)
    for (int y = 0; y < rd[1]; ++y) {
      WbVec3d start;
      g.grid.multVecMatrix(WbVec3d(g.refBox.min(0), float(y) * g.refVoxelSize[1] + g.refBox.min(1),
                                   float(z) * g.refVoxelSize[2] + g.refBox.min(2)),
                           start);
      for (int x = 0; x < rd[0]; ++x) {
        WbVec3d pos;
        g.grid.multVecMatrix(
            WbVec3d(float(x) * g.refVoxelSize[0] + g.refBox.min(0), float(y) * g.refVoxelSize[1] + g.refBox.min(1),
                    float(z) * g.refVoxelSize[2] + g.refBox.min(2)),
            pos);
        bool inside = true;
        for (int k = 0; k < 3; ++k) {
          switch (g.flags[k]) {
            case KernelGrid::Growing: inside = inside && g.lo[k] < pos[k] && pos[k] <= g.hi[k]; break;
            case KernelGrid::Shrinking: inside = inside && g.lo[k] <= pos[k] && pos[k] < g.hi[k]; break;
            case KernelGrid::Constant: inside = inside && g.lo[k] <= start[k] && start[k] <= g.hi[k]; break;
            default: break;
          }
        }
        if (!inside) {
          metric.incrementSamplesTotal();
          continue;
        }
        const double p[3] = {pos[0], pos[1], pos[2]};
        metric.increment(reference.at((std::int64_t(z) * rd[1] + y) * rd[0] + x), sample(p));
      }
    }
}

// The grid inputs for a grid matrix g over the two volumes (flags from the
// matrix's x row as the functional derives them; index ranges from the
// model's dims).
// Picks the kernel of `kind` for the two volumes' voxel types and runs it
// once; false, with nothing run, when a type is not served.
inline bool runMetricKernel(RegistrationMetric kind, const WbTypedPointer& reference, const WbTypedPointer& model,
                            const KernelGrid& grid, WbRegMetric* metric, KernelWorkspace& workspace, int threads) {
  const MetricKernel kernel = metricKernel(kind, reference.type(), model.type());
  if (kernel == nullptr) return false;
  kernel(reference.pointer(), model.pointer(), grid, metric, workspace, threads);
  return true;
}

inline KernelGrid makeGrid(const Volume& reference, const Volume& model, const WbMat4<double>& grid) {
  KernelGrid g;
  g.refDims = reference.dims();
  g.refBox = WbBoundingBox(reference.box());
  for (int k = 0; k < 3; ++k) {
    const int n = reference.dims()[k];
    g.refVoxelSize[k] = (reference.box().max(k) - reference.box().min(k)) / float(n < 2 ? 1 : n - 1);
  }
  g.grid = grid;
  g.modelDims = model.dims();
  WbVec3d d;
  grid.multDirMatrix(WbVec3d(double(g.refVoxelSize[0]), 0.0, 0.0), d);
  for (int k = 0; k < 3; ++k) {
    const int n = model.dims()[k];
    g.lo[k] = n >= 2 ? -0.5 : (model.box().min(k) >= model.box().max(k) ? 0.0 : -0.5);
    g.hi[k] = n >= 2 ? n - 0.5 : (model.box().min(k) >= model.box().max(k) ? 0.0 : 0.5);
    g.step[k] = d[k];
    const double unit = d[k] / std::sqrt(d.dot(d));
    g.flags[k] = !(g.hi[k] > g.lo[k]) ? 0 : unit > 1e-5 ? 1 : unit >= -1e-5 ? 2 : -1;
  }
  return g;
}

#endif
