// Analytic test volumes for registration: a sum of anisotropic Gaussians,
// sampled exactly at each voxel's position, and a model sampled under a
// known placement, so that the true answer is known to rounding.
#ifndef VOLMERGE_TESTS_PHANTOM_H
#define VOLMERGE_TESTS_PHANTOM_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "wblib/WbBox.h"
#include "wblib/WbMat4.h"
#include "wblib/WbVec.h"

struct Blob {
  double centre[3];  // as fractions of the box
  double sigma[3];   // as fractions of the box
  double amplitude;
};

// Smooth, asymmetric content well inside the box, so that a placement a few
// degrees and millimetres off keeps it in view.
inline const std::vector<Blob>& phantomBlobs() {
  static const std::vector<Blob> blobs = {
      {{0.50, 0.50, 0.50}, {0.22, 0.16, 0.12}, 400.0},  {{0.35, 0.60, 0.45}, {0.06, 0.10, 0.07}, 350.0},
      {{0.65, 0.40, 0.55}, {0.09, 0.05, 0.08}, 420.0},  {{0.55, 0.68, 0.62}, {0.05, 0.07, 0.10}, -250.0},
      {{0.40, 0.35, 0.35}, {0.08, 0.06, 0.05}, 300.0},  {{0.62, 0.58, 0.32}, {0.04, 0.09, 0.06}, 380.0},
      {{0.20, 0.25, 0.30}, {0.05, 0.04, 0.06}, 300.0},  {{0.80, 0.22, 0.70}, {0.04, 0.06, 0.05}, 280.0},
      {{0.22, 0.78, 0.75}, {0.06, 0.05, 0.04}, 320.0},  {{0.78, 0.80, 0.25}, {0.05, 0.05, 0.07}, 260.0},
      {{0.30, 0.20, 0.78}, {0.04, 0.07, 0.05}, -200.0}, {{0.75, 0.55, 0.80}, {0.06, 0.04, 0.05}, 340.0},
      {{0.50, 0.82, 0.50}, {0.07, 0.04, 0.06}, 300.0},  {{0.18, 0.50, 0.55}, {0.04, 0.06, 0.08}, 310.0},
  };
  return blobs;
}

// The phantom's intensity at a world point of a box of the given extent.
inline double phantomValue(const WbVec3d& p, const WbVec3d& extent) {
  double v = 100.0;
  for (const Blob& b : phantomBlobs()) {
    double e = 0.0;
    for (int a = 0; a < 3; ++a) {
      const double d = (p[a] - b.centre[a] * extent[a]) / (b.sigma[a] * extent[a]);
      e += d * d;
    }
    v += b.amplitude * std::exp(-0.5 * e);
  }
  return v;
}

struct PhantomVolume {
  WbVec3i dims;
  WbBox3f box;
  WbVec3d voxel;
  std::vector<std::int16_t> voxels;
};

// A volume of dims voxels of size `voxel`, box from the origin, whose voxel
// at position p holds map(phantom(p x placement)).
inline PhantomVolume samplePhantom(const WbVec3i& dims, const WbVec3d& voxel, const WbMat4<double>& placement,
                                   const std::function<double(double)>& map) {
  PhantomVolume v;
  v.dims = dims;
  v.voxel = voxel;
  v.box = WbBox3f(0.f, static_cast<float>((dims[0] - 1) * voxel[0]), 0.f, static_cast<float>((dims[1] - 1) * voxel[1]),
                  0.f, static_cast<float>((dims[2] - 1) * voxel[2]));
  const WbVec3d extent((dims[0] - 1) * voxel[0], (dims[1] - 1) * voxel[1], (dims[2] - 1) * voxel[2]);
  v.voxels.resize(static_cast<std::size_t>(dims[0]) * dims[1] * dims[2]);
  std::size_t i = 0;
  for (int z = 0; z < dims[2]; ++z)
    for (int y = 0; y < dims[1]; ++y)
      for (int x = 0; x < dims[0]; ++x) {
        WbVec3d p(x * voxel[0], y * voxel[1], z * voxel[2]), q;
        placement.multVecMatrix(p, q);
        const double value = std::round(map(phantomValue(q, extent)));
        v.voxels[i++] = static_cast<std::int16_t>(std::clamp(value, -32768.0, 32767.0));
      }
  return v;
}

// A placement about the box centre c: T(-c) x shear x scale x rotation x T(c)
// x T(t), angles in degrees.
inline WbMat4<double> placementAbout(const WbVec3d& c, const WbVec3d& degrees, const WbVec3d& t,
                                     const WbVec3d& scale = WbVec3d(1.0, 1.0, 1.0), double shear = 0.0) {
  WbMat4<double> toCentre, fromCentre, shift, s, h, rx, ry, rz;
  toCentre.setTranslate(-c);
  fromCentre.setTranslate(c);
  shift.setTranslate(t);
  s.setScale(scale);
  h[1][0] = shear;  // x gains shear * y
  const double k = 3.141592653589793 / 180.0;
  rx.setRotate(WbRot<double>(WbVec3d(1, 0, 0), degrees[0] * k));
  ry.setRotate(WbRot<double>(WbVec3d(0, 1, 0), degrees[1] * k));
  rz.setRotate(WbRot<double>(WbVec3d(0, 0, 1), degrees[2] * k));
  return toCentre * h * s * rx * ry * rz * fromCentre * shift;
}

// The largest distance, in voxels of size `voxel`, between where two
// placements take the corners and the centre of a box.
inline double largestDisplacement(const WbBox3f& box, const WbVec3d& voxel, const WbMat4<double>& a,
                                  const WbMat4<double>& b) {
  double worst = 0.0;
  auto check = [&](const WbVec3d& p) {
    WbVec3d pa, pb;
    a.multVecMatrix(p, pa);
    b.multVecMatrix(p, pb);
    double s = 0.0;
    for (int i = 0; i < 3; ++i) {
      const double d = (pa[i] - pb[i]) / voxel[i];
      s += d * d;
    }
    worst = std::max(worst, std::sqrt(s));
  };
  for (int i = 0; i < 8; ++i)
    check(WbVec3d(i & 1 ? box.max(0) : box.min(0), i & 2 ? box.max(1) : box.min(1), i & 4 ? box.max(2) : box.min(2)));
  check(WbVec3d(0.5 * (box.min(0) + box.max(0)), 0.5 * (box.min(1) + box.max(1)), 0.5 * (box.min(2) + box.max(2))));
  return worst;
}

#endif
