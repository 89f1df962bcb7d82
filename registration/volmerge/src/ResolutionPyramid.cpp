#include "ResolutionPyramid.h"

#include <algorithm>
#include <cmath>
#include <limits>

WbVec3d pyramidVoxelSize(const WbBoundingBox& box, const WbVec3i& dims) {
  WbVec3d size;
  for (int i = 0; i < 3; ++i) {
    const float extent = box.max(i) - box.min(i);
    size[i] = static_cast<double>(extent) / static_cast<double>(dims[i] > 1 ? dims[i] - 1 : 1);
  }
  return size;
}

bool pyramidAxisOrder(const WbVec3d& voxelSize, int d, int order[3]) {
  int L = 0, S = 0;
  double largest = 0.0, smallest = 1e20;
  for (int i = 0; i < 3; ++i) {
    if (i == d) continue;
    if (voxelSize[i] > largest) {
      largest = voxelSize[i];
      L = i;
    }
    if (!(voxelSize[i] >= smallest)) {
      smallest = voxelSize[i];
      S = i;
    }
  }
  if (d < 3) L = d;
  if (L < 0) return false;
  static const int table[3][3][3] = {
      {{1, 2, 0}, {1, 2, 0}, {2, 1, 0}},
      {{0, 2, 1}, {0, 2, 1}, {2, 0, 1}},
      {{0, 1, 2}, {1, 0, 2}, {1, 0, 2}},
  };
  for (int i = 0; i < 3; ++i) order[i] = table[L][S][i];
  return true;
}

WbVec3i pyramidLevelDims(const WbVec3i& dims, const WbVec3i& factors) {
  WbVec3i out;
  for (int i = 0; i < 3; ++i)
    out[i] = static_cast<int>(std::ceil(static_cast<float>(dims[i]) / static_cast<float>(factors[i])));
  return out;
}

namespace {

// Levels beyond this many would mean factors past any volume's size.
constexpr int kMaxLevels = 64;

class PyramidPlanner {
public:
  PyramidPlanner(const WbVec3d& referenceVoxelSize, const WbVec3d& modelVoxelSize, const WbVec3i& coarsest, int f,
                 int d, bool localizer)
      : V(referenceVoxelSize),
        V0(referenceVoxelSize),
        U(modelVoxelSize),
        coarsest(coarsest),
        f(f),
        a(std::log(static_cast<double>(f))),
        d(d),
        localizer(localizer) {}

  std::vector<PyramidLevelFactors> run() {
    std::vector<PyramidLevelFactors> levels;
    if (!pyramidAxisOrder(V, d, o)) return levels;
    levels.push_back({R, Q});
    for (int i = 0; i < 3; ++i) active[i] = coarsest[i] != 1;
    WbVec3i P = R;
    bool secondPhase = false;
    while ((active[0] || active[1] || active[2]) && static_cast<int>(levels.size()) < kMaxLevels) {
      if (secondPhase) {
        coarsenAllAxes();
      } else if (!evenOutStep()) {
        secondPhase = true;
        coarsenAllAxes();
      }
      if (R != P) {
        computeModelFactors();
        levels.push_back({R, Q});
      }
      P = R;
    }
    return levels;
  }

private:
  double lr(double u, double v) const { return std::log(u / v) / a; }

  // One step of the first phase; false when the voxels are even enough.
  bool evenOutStep() {
    const int o0 = o[0], o1 = o[1], o2 = o[2];
    if (lr(V[o1], V[o0]) > 1.5 && lr(coarsest[o0], R[o0]) > 1.5) {
      R[o0] *= f;
      V[o0] *= f;
      return true;
    }
    if (lr(V[o1], V[o0]) > 1.5 && lr(V[o1], coarsest[o0] * V0[o0]) > 0.5) {
      V[o0] = V[o1];
      R[o0] = coarsest[o0];
      return true;
    }
    if (d == 3 && lr(V[o2], V[o0]) > 1.5 && lr(V[o2], V[o1]) > 1.5) {
      // The third axis is much coarser than both others: coarsen the two
      // finer ones together.
      const double g = lr(coarsest[o0], R[o0]);
      V[o0] *= f;
      if (g > 1.5) {
        R[o0] *= f;
      } else {
        R[o0] = coarsest[o0];
        active[o0] = false;
        if (g > 1.0) V[o0] = coarsest[o0] * V0[o0];
      }
      const int K = std::max(static_cast<int>(V[o0] / V0[o1] + 0.5), 1);
      if (lr(coarsest[o1], K) > 0.5) {
        R[o1] = K;
        V[o1] = K * V0[o1];
      } else {
        V[o1] = std::max(f * V[o1], coarsest[o1] * V0[o1]);
        active[o1] = false;
        R[o1] = coarsest[o1];
      }
      return true;
    }
    return false;
  }

  void coarsenAllAxes() {
    double m = std::numeric_limits<double>::max();
    for (int i = 0; i < 3; ++i)
      if (active[i] && i != d) m = std::min(m, static_cast<double>(coarsest[i]) / R[i]);
    double s = f;
    const double steps = std::log(m) / a;
    if (steps > 1.0 && steps < 1.5) s = m;
    for (int i = 0; i < 3; ++i) {
      const double v = std::nearbyint(R[i] * s);  // halves to even
      if (i == d || v >= coarsest[i]) {
        R[i] = coarsest[i];
        active[i] = false;
      } else {
        R[i] = static_cast<int>(v);
      }
    }
  }

  void computeModelFactors() {
    for (int i = 0; i < 3; ++i) {
      if (i == d) {
        Q[i] = 1;
        continue;
      }
      const int k = localizer && i == o[2] ? o[0] : i;
      const double b = U[i] / Q[i];
      Q[i] = std::max(static_cast<int>(std::floor(V0[k] * R[k] / b + 0.5)), 1);
      U[i] = Q[i] * b;
    }
  }

  WbVec3d V, V0, U;
  WbVec3i coarsest;
  WbVec3i R{1, 1, 1}, Q{1, 1, 1};
  bool active[3] = {false, false, false};
  int o[3] = {0, 1, 2};
  int f;
  double a;
  int d;
  bool localizer;
};

}  // namespace

std::vector<PyramidLevelFactors> planPyramid(const WbVec3d& referenceVoxelSize, const WbVec3d& modelVoxelSize,
                                             WbVec3i& coarsest, int sampleFactor, int registrationDimension,
                                             bool localizer) {
  if (registrationDimension < 0) return {};
  if (registrationDimension < 3) coarsest[registrationDimension] = 1;
  return PyramidPlanner(referenceVoxelSize, modelVoxelSize, coarsest, sampleFactor, registrationDimension, localizer)
      .run();
}
