#ifndef VOLMERGE_ROWWALK_H
#define VOLMERGE_ROWWALK_H

#include <cmath>
#include <cstdint>

#include "KernelGrid.h"

// The walk along one row of the reference grid that both metric kernels
// share: where the row starts in the model, which part of it lies inside
// the model, and the model's trilinear sample.

// The sampled part of one row: voxels first..last (empty when last <
// first), and the continuous model index of voxel `first`.
struct RowSpan {
  std::int64_t first;
  std::int64_t last;
  double position[3];
};

// Clips row (y, z) of the reference grid to the voxels whose model index
// lies inside the model's index ranges: on a growing or shrinking axis the
// voxel exactly on the entering face is left out and the one exactly on the
// leaving face is sampled; a constant axis is tested at the row's start. A
// start or step that is not finite samples nothing. The position of voxel
// `first` is reached from the row's start by adding the step once per
// voxel, as the sampling loop then goes on doing, so that every voxel sees
// the same position whichever part of the row is sampled.
inline RowSpan clipRow(const KernelGrid& g, int y, int z) {
  // The row's first voxel in the reference's box coordinates, formed in
  // single precision.
  const float py = static_cast<float>(y) * g.refVoxelSize[1] + g.refBox.min(1);
  const float pz = static_cast<float>(z) * g.refVoxelSize[2] + g.refBox.min(2);
  WbVec3d q;
  g.grid.multVecMatrix(WbVec3d(g.refBox.min(0), py, pz), q);

  RowSpan span{0, -1, {q[0], q[1], q[2]}};
  bool empty = false;
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(q[k]) || !std::isfinite(g.step[k])) empty = true;

  // Bounds in double, so that a bound far beyond the row cannot wrap.
  double first = 0.0;
  double last = static_cast<double>(g.refDims[0]) - 1.0;
  for (int k = 0; k < 3 && !empty; ++k) {
    const int flag = g.flags[k];
    if (flag == KernelGrid::Growing || flag == KernelGrid::Shrinking) {
      const double inv = 1.0 / g.step[k];
      const double enter = flag == KernelGrid::Growing ? g.lo[k] : g.hi[k];
      const double leave = flag == KernelGrid::Growing ? g.hi[k] : g.lo[k];
      const double a = (enter - q[k]) * inv;
      const double b = (leave - q[k]) * inv;
      if (a > 0.0) first = std::fmax(first, std::floor(a) + 1.0);
      if (b >= 0.0)
        last = std::fmin(last, std::floor(b));
      else
        empty = true;  // already beyond the leaving face (or not a number)
    } else if (flag == KernelGrid::Constant) {
      if (!(g.lo[k] <= q[k] && q[k] <= g.hi[k])) empty = true;
    }
  }
  if (empty || last < first) return span;

  span.first = static_cast<std::int64_t>(first);
  span.last = static_cast<std::int64_t>(last);
  for (std::int64_t i = 0; i < span.first; ++i)
    for (int k = 0; k < 3; ++k) span.position[k] += g.step[k];
  return span;
}

// Trilinear sampling of a model volume at continuous indices (index k at
// the centre of voxel k). Coordinates below 0 (or not a number) are taken as
// 0 and those at or beyond the last voxel as the last voxel, so any
// position reads inside the volume; at the upper faces the neighbour is the
// voxel itself. Every voxel value is converted to double before any
// arithmetic.
template <class M>
class ModelSampler {
public:
  ModelSampler(const M* voxels, const WbVec3i& dims)
      : voxels_(voxels), nx_(dims[0]), ny_(dims[1]), nz_(dims[2]), slice_(nx_ * ny_) {}

  double operator()(const double position[3]) const {
    double f[3];
    std::int64_t i[3];
    const std::int64_t n[3] = {nx_, ny_, nz_};
    for (int k = 0; k < 3; ++k) {
      const double c = position[k] >= 0.0 ? position[k] : 0.0;
      i[k] = c < static_cast<double>(n[k]) ? static_cast<std::int64_t>(c) : n[k] - 1;
      f[k] = c - static_cast<double>(i[k]);
    }
    const std::int64_t dx = i[0] + 1 < nx_ ? 1 : 0;
    const std::int64_t dy = i[1] + 1 < ny_ ? nx_ : 0;
    const std::int64_t dz = i[2] + 1 < nz_ ? slice_ : 0;
    const M* v = voxels_ + (i[2] * ny_ + i[1]) * nx_ + i[0];
    const double v000 = static_cast<double>(v[0]), v100 = static_cast<double>(v[dx]);
    const double v010 = static_cast<double>(v[dy]), v110 = static_cast<double>(v[dy + dx]);
    const double v001 = static_cast<double>(v[dz]), v101 = static_cast<double>(v[dz + dx]);
    const double v011 = static_cast<double>(v[dz + dy]), v111 = static_cast<double>(v[dz + dy + dx]);
    const double c00 = lerp(v000, v100, f[0]);
    const double c10 = lerp(v010, v110, f[0]);
    const double c0 = lerp(c00, c10, f[1]);
    const double c01 = lerp(v001, v101, f[0]);
    const double c11 = lerp(v011, v111, f[0]);
    const double c1 = lerp(c01, c11, f[1]);
    return lerp(c0, c1, f[2]);
  }

private:
  static double lerp(double a, double b, double t) { return (b - a) * t + a; }

  const M* voxels_;
  std::int64_t nx_, ny_, nz_, slice_;
};

#endif
