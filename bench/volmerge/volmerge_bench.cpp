// Time of one evaluation of the registration functional (value only) for
// the correlation and the normalised mutual-information metric on int16
// volumes of 128^3 and 256^3 voxels under a small rotation, at 1, 2, 4 and 8
// threads, against a floor: the same grid walk, trilinear sampling and
// correlation sums (or joint histogram) written as one plain loop here,
// single-threaded. Each time is the best of several runs, the functional
// and the floor taking turns. Prints ms per evaluation, the speed-up over
// one thread and the ratio to the floor.
// Optional arguments: side... (default 128 256).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "volmerge/AffineFunctionalUniform.h"
#include "volmerge/AffineTransform.h"
#include "volmerge/TypedData.h"
#include "wbalignkit/WbRegCorrelationRatio.h"
#include "wbalignkit/WbRegNormMutualInformation.h"
#include "wbalignkit/WbRegOptimizerCallback.h"

namespace {

// Wall and processor seconds of one run (processor time of all threads of
// the process, which a busy machine does not inflate the way it does wall
// time).
struct Time {
  double wall = 1e30, cpu = 1e30;
  void keepBest(const Time& t) {
    wall = std::min(wall, t.wall);
    cpu = std::min(cpu, t.cpu);
  }
};

double processSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

Time measure(const std::function<void()>& run) {
  // The OpenMP workers of a previous parallel run spin for a while after
  // it; let them go to sleep so that they do not slow this run down.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const double c0 = processSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  run();
  Time t;
  t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  t.cpu = processSeconds() - c0;
  return t;
}

class NoCallback : public WbRegOptimizerCallback {
public:
  bool transformUpdated(WbRegParametricTransform*) override { return false; }
  void reportValues() override {}
};

// A smooth pattern with some noise, in [0, 4000].
std::vector<std::int16_t> makeVolume(int n, double phase) {
  std::vector<std::int16_t> v(std::size_t(n) * n * n);
  std::uint32_t seed = 12345;
  for (int z = 0; z < n; ++z)
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const double s = std::sin(x * 0.09 + phase) * std::cos(y * 0.07) + std::sin(z * 0.05 + y * 0.02);
        v[(std::size_t(z) * n + y) * n + x] = std::int16_t(2000 + 900 * s + double(seed >> 24) - 128);
      }
  return v;
}

// The floor: everything the functional's kernel does for one evaluation,
// as one loop over int16 voxels. `g` maps reference voxel indices (boxes
// from 0, one millimetre per voxel) to model indices.
struct Walk {
  int n;
  const std::int16_t* ref;
  const std::int16_t* model;
  double g[4][3];

  // Calls pair(a, b) for every reference voxel whose model position lies
  // inside the model; returns the voxels visited.
  template <class Pair>
  std::int64_t run(Pair pair, int zBegin = 0, int zEnd = -1) const {
    if (zEnd < 0) zEnd = n;
    const double lo = -0.5, hi = n - 0.5;
    const double* step = g[0];
    const std::int64_t nn = n, slice = nn * nn;
    std::int64_t visited = 0;
    for (int z = zBegin; z < zEnd; ++z)
      for (int y = 0; y < n; ++y) {
        visited += n;
        double p[3];
        for (int k = 0; k < 3; ++k) p[k] = y * g[1][k] + z * g[2][k] + g[3][k];
        double first = 0, last = n - 1;
        bool empty = false;
        for (int k = 0; k < 3; ++k) {
          if (std::fabs(step[k]) < 1e-12) {
            empty = empty || p[k] < lo || p[k] > hi;
            continue;
          }
          double a = (lo - p[k]) / step[k], b = (hi - p[k]) / step[k];
          if (step[k] < 0) std::swap(a, b);
          if (a > 0) first = std::max(first, std::floor(a) + 1);
          if (b < 0) empty = true;
          last = std::min(last, std::floor(b));
        }
        if (empty || last < first) continue;
        for (int k = 0; k < 3; ++k) p[k] += first * step[k];
        const std::int16_t* row = ref + (std::int64_t(z) * n + y) * n;
        for (std::int64_t x = std::int64_t(first); x <= std::int64_t(last); ++x) {
          std::int64_t i[3];
          double f[3];
          for (int k = 0; k < 3; ++k) {
            const double c = p[k] > 0 ? p[k] : 0;
            i[k] = std::min<std::int64_t>(std::int64_t(c), nn - 1);
            f[k] = c - double(i[k]);
            p[k] += step[k];
          }
          const std::int64_t dx = i[0] + 1 < nn ? 1 : 0, dy = i[1] + 1 < nn ? nn : 0, dz = i[2] + 1 < nn ? slice : 0;
          const std::int16_t* v = model + (i[2] * nn + i[1]) * nn + i[0];
          const double c00 = (double(v[dx]) - v[0]) * f[0] + v[0];
          const double c10 = (double(v[dy + dx]) - v[dy]) * f[0] + v[dy];
          const double c01 = (double(v[dz + dx]) - v[dz]) * f[0] + v[dz];
          const double c11 = (double(v[dz + dy + dx]) - v[dz + dy]) * f[0] + v[dz + dy];
          const double c0 = (c10 - c00) * f[1] + c00, c1 = (c11 - c01) * f[1] + c01;
          pair(double(row[x]), (c1 - c0) * f[2] + c0);
        }
      }
    return visited;
  }
};

struct Sums {
  std::int64_t samples = 0;
  double aa = 0, bb = 0, ab = 0, a = 0, b = 0;
};

Sums floorCorrelation(const Walk& w, int zBegin = 0, int zEnd = -1) {
  Sums s;
  w.run(
      [&](double a, double b) {
        if (!(a >= 0 && a <= 4000 && b >= 0 && b <= 4000)) return;
        ++s.samples;
        s.aa += a * a;
        s.a += a;
        s.b += b;
        s.bb += b * b;
        s.ab += a * b;
      },
      zBegin, zEnd);
  return s;
}

// The same loop shared out over `threads` threads, one slice at a time to
// whichever thread is free: what the machine gives a plain parallel loop
// at this moment, for comparison with the functional's speed-up.
std::int64_t parallelFloorCorrelation(const Walk& w, int threads) {
  std::int64_t samples = 0;
#pragma omp parallel for num_threads(threads) schedule(dynamic) reduction(+ : samples)
  for (int z = 0; z < w.n; ++z) samples += floorCorrelation(w, z, z + 1).samples;
  return samples;
}

double floorHistogram(const Walk& w, std::vector<double>& h, int bins, double scale) {
  std::fill(h.begin(), h.end(), 0.0);
  std::int64_t samples = 0;
  auto bin = [&](double u, int& i, double& w0, double& w1) {
    if (!(u >= 0)) i = 0, w0 = 1, w1 = 0;
    else if (!(u < bins - 1)) i = bins - 2, w0 = 0, w1 = 1;
    else i = int(u), w1 = u - i, w0 = 1 - w1;
  };
  w.run([&](double a, double b) {
    int i, j;
    double r0, r1, m0, m1;
    bin(a * scale, i, r0, r1);
    bin(b * scale, j, m0, m1);
    double* c = h.data() + std::size_t(i) * bins + j;
    c[0] += m0 * r0;
    c[bins] += m0 * r1;
    c[1] += m1 * r0;
    c[bins + 1] += m1 * r1;
    ++samples;
  });
  return double(samples);
}

void benchSide(int n) {
  const std::vector<std::int16_t> refVoxels = makeVolume(n, 0.0), modelVoxels = makeVolume(n, 0.3);
  const WbBoundingBox box(WbBox3f(0, float(n - 1), 0, float(n - 1), 0, float(n - 1)));
  TypedData reference(WbTypedPointer(const_cast<std::int16_t*>(refVoxels.data()), WbPrimType::Int16),
                      WbVec3i(n, n, n), box);
  TypedData model(WbTypedPointer(const_cast<std::int16_t*>(modelVoxels.data()), WbPrimType::Int16), WbVec3i(n, n, n),
                  box);
  WbDArray<TypedData*> levels;
  levels.append(&reference);
  AffineTransform transform(levels, &model, 12);
  WbDVector<double>& p = transform.getParameters();
  p[0] = 1.3, p[1] = -0.7, p[2] = 0.4, p[3] = 3, p[4] = -2, p[5] = 4;  // a small rotation
  transform.applyToModel();
  // The floor's grid: reference index -> model index (both boxes from 0,
  // one millimetre per voxel, the reference unmoved).
  const WbMat4<double> inv = transform.getWorldMatrix().inverse();
  Walk walk{n, refVoxels.data(), modelVoxels.data(), {}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) walk.g[r][c] = inv[r][c];

  NoCallback callback;
  const int repeats = n <= 128 ? 9 : 5;
  for (int kind = 0; kind < 2; ++kind) {
    const bool correlation = kind == 0;
    std::vector<double> histogram(257 * 257);
    Time floorBest, best[4], parallelFloor[4];
    const int threadCounts[4] = {1, 2, 4, 8};
    std::unique_ptr<AffineFunctionalUniform> functionals[4];
    for (int t = 0; t < 4; ++t) {
      WbRegMetric* metric = correlation
                                ? static_cast<WbRegMetric*>(new WbRegCorrelationRatio(0, 4000, 0, 4000, 0.2f, 1.0))
                                : new WbRegNormMutualInformation(WbPrimType::Int16, WbPrimType::Int16, 0, 4000, 0,
                                                                 4000, 256, 256, 0.2f, 1.0);
      RunSettings settings;
      settings.metric = correlation ? RegistrationMetric::CorrelationRatio : RegistrationMetric::NormMutualInformation;
      functionals[t] = std::make_unique<AffineFunctionalUniform>(&transform, metric, &callback, &reference, &model,
                                                                 threadCounts[t], settings);
    }
    double value = 0, check = 0;
    // 4000 / 256 rounds to a bin width of 16: 251 bins, scale 250 / 4000.
    const double scale = 250.0 / 4000.0;
    for (int r = 0; r < repeats; ++r) {
      floorBest.keepBest(measure([&] {
        check = correlation ? double(floorCorrelation(walk).samples) : floorHistogram(walk, histogram, 252, scale);
      }));
      for (int t = 0; t < 4; ++t) {
        best[t].keepBest(measure([&] { value = functionals[t]->evaluate(); }));
        if (correlation)
          parallelFloor[t].keepBest(measure([&] { check = double(parallelFloorCorrelation(walk, threadCounts[t])); }));
      }
    }
    const long long samples = functionals[0]->getMetric()->getSamples();
    std::printf("%d^3 int16, %s: value %.6f, %lld pairs (floor %lld)\n", n,
                correlation ? "correlation" : "normalised mutual information", value, samples, (long long)check);
    std::printf("  %-10s %9s %9s %9s %14s %16s%s\n", "", "wall ms", "cpu ms", "speed-up", "ratio to floor",
                "(by cpu time)", correlation ? "   plain parallel loop: speed-up" : "");
    std::printf("  %-10s %9.2f %9.2f\n", "floor", floorBest.wall * 1e3, floorBest.cpu * 1e3);
    for (int t = 0; t < 4; ++t) {
      std::printf("  %d thread%s  %9.2f %9.2f %8.2fx %14.2f %16.2f", threadCounts[t], threadCounts[t] == 1 ? " " : "s",
                  best[t].wall * 1e3, best[t].cpu * 1e3, best[0].wall / best[t].wall, best[t].wall / floorBest.wall,
                  best[t].cpu / floorBest.cpu);
      if (correlation) std::printf("   %30.2fx", floorBest.wall / parallelFloor[t].wall);
      std::printf("\n");
    }
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  double load[3] = {0, 0, 0};
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = -1;
    std::fclose(f);
  }
  std::printf("load average at start %.2f (the speed-ups need idle cores)\n", load[0]);
  std::vector<int> sides;
  for (int i = 1; i < argc; ++i) sides.push_back(std::atoi(argv[i]));
  if (sides.empty()) sides = {128, 256};
  for (int n : sides) benchSide(n);
  return 0;
}
