// KpVolmerge against elastix 5.0.1 on analytic phantom pairs under a known
// affine placement: 128^3 and 256^3 int16 voxels of 1 mm, both metrics
// (correlation: a linear intensity map; mutual information: a non-monotone
// one), 1 and 8 threads. Runs alternate between the two programs; each
// figure is the best of the rounds. Prints wall time and the mean and
// largest target registration error (mm) over a grid of points, and the
// ratio of the wall times.
//
// Usage: volmerge_elastix_bench [rounds] [sizes...]   (defaults: 2 rounds; 128 256)
// ZV_BENCH_QUICK=1 runs one round at 64^3 whatever the arguments.
// elastix comes from PATH; its parameter files from VOLMERGE_BENCH_PARAMS.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "phantom.h"
#include "volmerge/KpVolmerge.h"

namespace {

struct Result {
  bool ok = false;
  double seconds = 1e30;
  double meanTre = 0.0, maxTre = 0.0;
};

double linearMap(double v) {
  return 1.5 * v + 50.0;
}
double foldedMap(double v) {
  return 600.0 - std::fabs(v - 450.0);
}

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Grid points inside the reference box (the central 80 %), mapped into the
// model by a mapping from reference to model millimetres; the error against
// the true mapping.
template <class Map>
void scoreMapping(const WbBox3f& box, const WbMat4<double>& trueInverse, Map map, Result& r) {
  const int n = 7;
  double sum = 0.0, worst = 0.0;
  int count = 0;
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const int idx[3] = {i, j, k};
        WbVec3d x;
        for (int a = 0; a < 3; ++a) x[a] = box.min(a) + (0.1 + 0.8 * idx[a] / (n - 1)) * (box.max(a) - box.min(a));
        WbVec3d want, got;
        trueInverse.multVecMatrix(x, want);
        got = map(x);
        const double e = (got - want).length();
        sum += e;
        worst = std::max(worst, e);
        ++count;
      }
  r.meanTre = sum / count;
  r.maxTre = worst;
}

Result runOurs(const PhantomVolume& ref, const PhantomVolume& mod, KpVolmerge::MetricType metric, unsigned threads,
               const WbMat4<double>& trueInverse) {
  Result r;
  const int n = ref.dims[0];
  const double t0 = now();
  KpVolmerge vm;
  vm.setNumThreads(threads);
  vm.setMetricType(metric);
  const WbBox3i roi(0, n - 1, 0, n - 1, 0, n - 1);
  // The steps and coarsest resampling a caller derives from the reference:
  // initial step N * voxel / 5, coarsest n / 30 per axis; the final step is
  // a fiftieth of a voxel. One affine stage (12 parameters) per level, as
  // elastix runs one affine transform.
  const WbVec2f steps(static_cast<float>(n) / 5.0f, 0.02f);
  const int coarse = std::max(n / 30, 1);
  if (!vm.setReference(ref.dims, ref.box, roi, const_cast<std::int16_t*>(ref.voxels.data()), WbPrimType::Int16,
                       KpVolmerge::Factor1) ||
      !vm.setModel(mod.dims, mod.box, roi, const_cast<std::int16_t*>(mod.voxels.data()), WbPrimType::Int16,
                   KpVolmerge::Factor1) ||
      !vm.doRegistration(steps, WbVec3i(coarse, coarse, coarse), WbVec4i(0, 0, 0, 1), false)) {
    std::fprintf(stderr, "KpVolmerge: %s\n", KpVolmerge::lastError());
    return r;
  }
  r.seconds = now() - t0;
  WbMat4<float> found;
  vm.getTransform(found);
  const WbMat4<double> inverse = WbMat4<double>(found).inverse();
  scoreMapping(
      ref.box, trueInverse,
      [&](const WbVec3d& x) {
        WbVec3d y;
        inverse.multVecMatrix(x, y);
        return y;
      },
      r);
  r.ok = true;
  return r;
}

bool writeMeta(const std::string& dir, const std::string& name, const PhantomVolume& v) {
  std::ofstream raw(dir + "/" + name + ".raw", std::ios::binary);
  raw.write(reinterpret_cast<const char*>(v.voxels.data()),
            static_cast<std::streamsize>(v.voxels.size() * sizeof(std::int16_t)));
  std::ofstream mhd(dir + "/" + name + ".mhd");
  mhd << "ObjectType = Image\nNDims = 3\nBinaryData = True\nBinaryDataByteOrderMSB = False\n"
      << "DimSize = " << v.dims[0] << ' ' << v.dims[1] << ' ' << v.dims[2] << "\n"
      << "ElementSpacing = " << v.voxel[0] << ' ' << v.voxel[1] << ' ' << v.voxel[2] << "\n"
      << "Offset = 0 0 0\nElementType = MET_SHORT\nElementDataFile = " << name << ".raw\n";
  return raw.good() && mhd.good();
}

// The values of "(Key v1 v2 ...)" in an elastix transform file.
std::vector<double> readValues(const std::string& file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("(" + key + " ", 0) != 0) continue;
    std::istringstream s(line.substr(key.size() + 2));
    std::vector<double> v;
    double x;
    while (s >> x) v.push_back(x);
    return v;
  }
  return {};
}

Result runElastix(const std::string& dir, const std::string& params, unsigned threads,
                  const WbMat4<double>& trueInverse, const WbBox3f& box) {
  Result r;
  const std::string out = dir + "/out";
  const std::string command = "rm -rf '" + out + "' && mkdir -p '" + out + "' && elastix -f '" + dir +
                              "/ref.mhd' -m '" + dir + "/mod.mhd' -p '" + params + "' -out '" + out + "' -threads " +
                              std::to_string(threads) + " > '" + dir + "/elastix.log' 2>&1";
  const double t0 = now();
  const int status = std::system(command.c_str());
  r.seconds = now() - t0;
  if (status != 0) {
    std::fprintf(stderr, "elastix failed (%d); see %s/elastix.log\n", status, dir.c_str());
    return r;
  }
  const std::string file = out + "/TransformParameters.0.txt";
  const std::vector<double> p = readValues(file, "TransformParameters");
  const std::vector<double> c = readValues(file, "CenterOfRotationPoint");
  if (p.size() != 12 || c.size() != 3) {
    std::fprintf(stderr, "elastix: no affine transform in %s\n", file.c_str());
    return r;
  }
  // T(x) = A (x - c) + t + c, A row-major: fixed (reference) to moving
  // (model) millimetres.
  scoreMapping(
      box, trueInverse,
      [&](const WbVec3d& x) {
        WbVec3d y;
        for (int i = 0; i < 3; ++i) {
          double s = p[9 + i] + c[i];
          for (int j = 0; j < 3; ++j) s += p[3 * i + j] * (x[j] - c[j]);
          y[i] = s;
        }
        return y;
      },
      r);
  r.ok = true;
  return r;
}

bool haveElastix() {
  return std::system("elastix --version > /dev/null 2>&1") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::max(32, std::atoi(argv[i])));
  if (sizes.empty()) sizes = {128, 256};
  // The reduced run of continuous integration: one round at 64^3.
  const char* quick = std::getenv("ZV_BENCH_QUICK");
  if (quick != nullptr && std::atoi(quick) != 0) {
    rounds = 1;
    sizes = {64};
  }
  const char* paramsDir = std::getenv("VOLMERGE_BENCH_PARAMS");
  const std::string params = paramsDir ? paramsDir : ".";
  const bool elastix = haveElastix();
  if (!elastix) std::printf("elastix not found on PATH: only KpVolmerge is measured\n");

  char tmpl[] = "/tmp/volmerge_bench.XXXXXX";
  const char* made = mkdtemp(tmpl);
  if (made == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = made;

  std::printf("%-5s %-6s %3s | %-27s | %-27s | %s\n", "size", "metric", "thr", "KpVolmerge s  TRE mean/max mm",
              "elastix s    TRE mean/max mm", "time ratio");
  bool allWithinTarget = true;
  for (int n : sizes) {
    const WbVec3i dims(n, n, n);
    const WbVec3d voxel(1.0, 1.0, 1.0);
    const double c = 0.5 * (n - 1);
    const WbMat4<double> truth = placementAbout(WbVec3d(c, c, c), WbVec3d(6.0, -5.0, 7.0), WbVec3d(7.0, -6.0, 8.0),
                                                WbVec3d(1.04, 0.97, 1.03), 0.02);
    const WbMat4<double> trueInverse = truth.inverse();
    const PhantomVolume reference = samplePhantom(dims, voxel, WbMat4<double>(), [](double v) { return v; });
    for (int m = 0; m < 2; ++m) {
      const bool correlation = m == 0;
      const PhantomVolume model = samplePhantom(dims, voxel, truth, correlation ? linearMap : foldedMap);
      if (elastix && !(writeMeta(dir, "ref", reference) && writeMeta(dir, "mod", model))) {
        std::fprintf(stderr, "cannot write the volumes to %s\n", dir.c_str());
        return 1;
      }
      const std::string paramFile = params + (correlation ? "/elastix_affine_ncc.txt" : "/elastix_affine_mi.txt");
      for (unsigned threads : {1u, 8u}) {
        Result ours, theirs;
        for (int round = 0; round < rounds; ++round) {
          const Result a =
              runOurs(reference, model, correlation ? KpVolmerge::CorrelationRatio : KpVolmerge::NormMutualInformation,
                      threads, trueInverse);
          if (a.ok && a.seconds < ours.seconds) ours = a;
          if (elastix) {
            const Result b = runElastix(dir, paramFile, threads, trueInverse, reference.box);
            if (b.ok && b.seconds < theirs.seconds) theirs = b;
          }
        }
        std::printf("%-5d %-6s %3u | %8.2f  %7.3f / %7.3f | ", n, correlation ? "CR" : "NMI", threads,
                    ours.ok ? ours.seconds : NAN, ours.meanTre, ours.maxTre);
        if (theirs.ok)
          std::printf("%8.2f  %7.3f / %7.3f | %.2f\n", theirs.seconds, theirs.meanTre, theirs.maxTre,
                      ours.seconds / theirs.seconds);
        else
          std::printf("%27s | -\n", "-");
        if (!ours.ok || ours.maxTre > 0.3 || (theirs.ok && ours.maxTre > theirs.maxTre)) allWithinTarget = false;
        std::fflush(stdout);
      }
    }
  }
  std::system(("rm -rf '" + dir + "'").c_str());
  std::printf(
      "targets: error at most 0.3 voxel and no worse than elastix's: %s; time ratio at most 0.5 (see the "
      "last column)\n",
      allWithinTarget ? "met" : "NOT met");
  return 0;
}
