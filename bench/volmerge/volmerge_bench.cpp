// The metric kernels and whole registrations at 1 and 8 threads, against
// the kernels as they were before (today_kernels.h: one block of slices per
// OpenMP thread, voxel-at-a-time sampling), on int16 volumes under a small
// rotation:
//   1. one evaluation (the kernel alone), both metrics, 128^3 and 256^3,
//      idle: ms, ours / today at 1 thread, speed-up at 8 threads;
//   2. the same at 128^3 with one busy process per core started (and
//      stopped) here: 8 threads against 1 thread;
//   3. a whole 128^3 correlation registration (KpVolmerge), 1 and 8
//      threads, idle and with the busy processes.
// Runs alternate between the variants; idle figures are the best of the
// repeats, loaded ones the mean (under load the best is a matter of luck,
// and a run is a sum of evaluations: late ones count in full).
// ZV_BENCH_QUICK=1 runs 64^3 and fewer repeats. With the arguments
// "profile kernels|registration [threads [side]]" it runs one part alone,
// for a profiler.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "MetricKernels.h"
#include "phantom.h"
#include "today_kernels.h"
#include "volmerge/KpVolmerge.h"
#include "volumes.h"
#include "wbalignkit/WbRegCorrelationRatio.h"
#include "wbalignkit/WbRegNormMutualInformation.h"

namespace {

struct Time {
  double wall = 0, cpu = 0;
};

double processSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

Time measure(const std::function<void()>& run) {
  const double c0 = processSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  run();
  Time t;
  t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  t.cpu = processSeconds() - c0;
  return t;
}

// The repeats of one variant; best() for idle runs, mean() under load (a
// run is a sum of evaluations, so the late ones count in full).
struct Times {
  std::vector<Time> runs;
  void add(const Time& t) { runs.push_back(t); }
  Time best() const {
    Time b{1e30, 1e30};
    for (const Time& t : runs) b.wall = std::min(b.wall, t.wall), b.cpu = std::min(b.cpu, t.cpu);
    return b;
  }
  Time mean() const {
    Time m;
    for (const Time& t : runs) m.wall += t.wall / double(runs.size()), m.cpu += t.cpu / double(runs.size());
    return m;
  }
};

// One busy process per core, killed when the object goes (and with this
// process, should it die first).
class BusyLoad {
public:
  explicit BusyLoad(int count) {
    for (int i = 0; i < count; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        alarm(1800);
        volatile std::uint64_t x = 0;
        for (;;) x = x + 1;
      }
      if (pid > 0) pids_.push_back(pid);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ~BusyLoad() {
    for (pid_t pid : pids_) kill(pid, SIGKILL);
    for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }
  BusyLoad(const BusyLoad&) = delete;
  BusyLoad& operator=(const BusyLoad&) = delete;

private:
  std::vector<pid_t> pids_;
};

// A smooth pattern with some noise, in [0, 4000].
void fillPattern(Volume& v, double phase) {
  const WbVec3i d = v.dims();
  std::uint32_t seed = 12345;
  v.fill([&](std::int64_t i) {
    const std::int64_t x = i % d[0], y = (i / d[0]) % d[1], z = i / (std::int64_t(d[0]) * d[1]);
    seed = seed * 1664525u + 1013904223u;
    const double s = std::sin(x * 0.09 + phase) * std::cos(y * 0.07) + std::sin(z * 0.05 + y * 0.02);
    return std::floor(2000 + 900 * s + double(seed >> 24) - 128);
  });
}

// A reference and a model of n^3 int16 voxels and the grid of a small
// rotation about the centre with a shift.
struct Scene {
  explicit Scene(int n)
      : ref(WbPrimType::Int16, WbVec3i(n, n, n), unitBox(WbVec3i(n, n, n))),
        model(WbPrimType::Int16, WbVec3i(n, n, n), unitBox(WbVec3i(n, n, n))) {
    fillPattern(ref, 0.0);
    fillPattern(model, 0.3);
    const double c = 0.5 * (n - 1);
    WbMat4<double> toCentre, rot, back;
    toCentre.setTranslate(WbVec3d(-c, -c, -c));
    rot.setRotate(WbRot<double>(WbVec3d(0.3, -0.5, 1.0), 0.03));
    back.setTranslate(WbVec3d(c + 1.3, c - 0.7, c + 0.4));
    grid = makeGrid(ref, model, toCentre * rot * back);
  }
  Volume ref, model;
  KernelGrid grid;
};

enum class Kernel { Today, Ours };

// One metric with both kernels' workspaces.
struct Evaluation {
  Evaluation(Scene& s, bool correlation) : scene(s), correlation(correlation) {}
  Scene& scene;
  bool correlation;
  WbRegCorrelationRatio cr{0, 4000, 0, 4000, 0.2f, 1.0};
  WbRegNormMutualInformation nmi{WbPrimType::Int16, WbPrimType::Int16, 0, 4000, 0, 4000, 256, 256, 0.2f, 1.0};
  today::KernelWorkspace todayWorkspace;
  KernelWorkspace ourWorkspace;

  double run(Kernel k, int threads) {
    WbRegMetric& m = correlation ? static_cast<WbRegMetric&>(cr) : nmi;
    m.reset();
    const auto* r = static_cast<const std::int16_t*>(scene.ref.data());
    const auto* mo = static_cast<const std::int16_t*>(scene.model.data());
    if (k == Kernel::Ours)
      runMetricKernel(correlation ? RegistrationMetric::CorrelationRatio : RegistrationMetric::NormMutualInformation,
                      scene.ref.pointer(), scene.model.pointer(), scene.grid, &m, ourWorkspace, threads);
    else if (correlation)
      today::accumulateCorrelationSums(r, mo, scene.grid, &cr, todayWorkspace, threads);
    else
      today::accumulateJointHistogram(r, mo, scene.grid, &nmi, todayWorkspace, threads);
    return m.getResult();
  }
};

// What the machine gives 8 threads at this moment: 256 chunks of
// independent arithmetic (about 20 ms on one thread) taken by fresh threads
// from a shared counter; the speed-up of this is the ceiling of the
// kernels' speed-ups measured in the same rounds.
double plainWork(int threads) {
  std::atomic<int> next{0};
  std::vector<double> partial(256);
  auto body = [&] {
    for (int chunk; (chunk = next++) < 256;) {
      double x = chunk;
      for (int i = 0; i < 20000; ++i) x = x * 0.999999 + 1e-3;
      partial[std::size_t(chunk)] = x;
    }
  };
  std::vector<std::thread> others;
  for (int t = 1; t < threads; ++t) others.emplace_back(body);
  body();
  for (std::thread& t : others) t.join();
  double total = 0;
  for (double x : partial) total += x;
  return total;
}

const char* metricName(bool correlation) {
  return correlation ? "correlation" : "NMI";
}

// Round 1 (idle) or 2 (loaded): today and ours at 1 and 8 threads, taking
// turns.
void perEvaluation(int n, int repeats, bool loaded) {
  Scene scene(n);
  for (int m = 0; m < 2; ++m) {
    Evaluation e(scene, m == 0);
    Times t[3][2];  // [today, ours, plain work][1 or 8 threads]
    double value[2] = {0, 0};
    volatile double sink = 0;
    for (int r = 0; r < repeats; ++r)
      for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 2; ++i) {
          // Between runs, let the OpenMP workers of today's kernel, which
          // spin for several milliseconds after a region, go to sleep so
          // that they do not slow the next run down.
          std::this_thread::sleep_for(std::chrono::milliseconds(30));
          if (k == 2)
            t[k][i].add(measure([&] { sink = sink + plainWork(i == 0 ? 1 : 8); }));
          else
            t[k][i].add(measure([&] { value[k] = e.run(Kernel(k), i == 0 ? 1 : 8); }));
        }
    Time today1 = loaded ? t[0][0].mean() : t[0][0].best(), today8 = loaded ? t[0][1].mean() : t[0][1].best();
    Time ours1 = loaded ? t[1][0].mean() : t[1][0].best(), ours8 = loaded ? t[1][1].mean() : t[1][1].best();
    std::printf(
        "%4d^3 %-11s %-6s | today 1t %7.2f ms  8t %7.2f ms (%5.2fx) | ours 1t %7.2f ms  8t %7.2f ms (%5.2fx) |"
        " ours/today 1t %.2f  8t %.2f | value rel. diff %.1e\n",
        n, metricName(e.correlation), loaded ? "loaded" : "idle", today1.wall * 1e3, today8.wall * 1e3,
        today1.wall / today8.wall, ours1.wall * 1e3, ours8.wall * 1e3, ours1.wall / ours8.wall,
        ours1.wall / today1.wall, ours8.wall / today8.wall,
        std::fabs(value[1] - value[0]) / std::max(1e-300, std::fabs(value[0])));
    const double ceiling =
        loaded ? t[2][0].mean().wall / t[2][1].mean().wall : t[2][0].best().wall / t[2][1].best().wall;
    std::printf(
        "%-26s | cpu ms      %7.2f      %7.2f            |         %7.2f      %7.2f            |"
        " plain threads' 8t speed-up now %.2fx\n",
        "", today1.cpu * 1e3, today8.cpu * 1e3, ours1.cpu * 1e3, ours8.cpu * 1e3, ceiling);
    std::fflush(stdout);
  }
}

// One whole registration of a 4-level pyramid (as the elastix benchmark
// runs it): seconds, or NaN when it fails.
double registration(const PhantomVolume& ref, const PhantomVolume& mod, unsigned threads) {
  const int n = ref.dims[0];
  KpVolmerge vm;
  vm.setNumThreads(threads);
  vm.setMetricType(KpVolmerge::CorrelationRatio);
  const WbBox3i roi(0, n - 1, 0, n - 1, 0, n - 1);
  const WbVec2f steps(static_cast<float>(n) / 5.0f, 0.02f);
  const int coarse = std::max(n / 30, 1);
  const auto t0 = std::chrono::steady_clock::now();
  if (!vm.setReference(ref.dims, ref.box, roi, const_cast<std::int16_t*>(ref.voxels.data()), WbPrimType::Int16,
                       KpVolmerge::Factor1) ||
      !vm.setModel(mod.dims, mod.box, roi, const_cast<std::int16_t*>(mod.voxels.data()), WbPrimType::Int16,
                   KpVolmerge::Factor1) ||
      !vm.doRegistration(steps, WbVec3i(coarse, coarse, coarse), WbVec4i(0, 0, 0, 1), false))
    return NAN;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void wholeRegistration(int n, int rounds, int cores) {
  const WbVec3i dims(n, n, n);
  const WbVec3d voxel(1.0, 1.0, 1.0);
  const double c = 0.5 * (n - 1);
  const WbMat4<double> truth = placementAbout(WbVec3d(c, c, c), WbVec3d(6.0, -5.0, 7.0), WbVec3d(7.0, -6.0, 8.0),
                                              WbVec3d(1.04, 0.97, 1.03), 0.02);
  const PhantomVolume reference = samplePhantom(dims, voxel, WbMat4<double>(), [](double v) { return v; });
  const PhantomVolume model = samplePhantom(dims, voxel, truth, [](double v) { return 1.5 * v + 50.0; });
  for (int loaded = 0; loaded < 2; ++loaded) {
    Times t[2];
    {
      std::unique_ptr<BusyLoad> load;
      if (loaded) load = std::make_unique<BusyLoad>(cores);
      for (int r = 0; r < rounds; ++r)
        for (int i = 0; i < 2; ++i) t[i].add(measure([&] { registration(reference, model, i == 0 ? 1 : 8); }));
    }
    const Time one = loaded ? t[0].mean() : t[0].best(), eight = loaded ? t[1].mean() : t[1].best();
    std::printf(
        "%4d^3 correlation registration %-6s | 1t %7.2f s  8t %7.2f s | 8t/1t wall %.2f (target <= 1 loaded)"
        " | cpu s 1t %.2f 8t %.2f\n",
        n, loaded ? "loaded" : "idle", one.wall, eight.wall, eight.wall / one.wall, one.cpu, eight.cpu);
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "profile") {
    // For a profiler: "kernels" evaluates each metric 40 times, the kernels
    // alone; "registration" runs one whole correlation registration.
    // Further arguments: threads (default 1), side (default 128).
    const int threads = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
    const int n = argc > 4 ? std::max(8, std::atoi(argv[4])) : 128;
    if (std::string(argv[2]) == "registration") {
      const WbVec3i dims(n, n, n);
      const double c = 0.5 * (n - 1);
      const WbMat4<double> truth = placementAbout(WbVec3d(c, c, c), WbVec3d(6.0, -5.0, 7.0), WbVec3d(7.0, -6.0, 8.0),
                                                  WbVec3d(1.04, 0.97, 1.03), 0.02);
      const WbVec3d voxel(1, 1, 1);
      const PhantomVolume reference = samplePhantom(dims, voxel, WbMat4<double>(), [](double v) { return v; });
      const PhantomVolume model = samplePhantom(dims, voxel, truth, [](double v) { return 1.5 * v + 50.0; });
      std::printf("%.3f s\n", registration(reference, model, unsigned(threads)));
      return 0;
    }
    Scene scene(n);
    for (int m = 0; m < 2; ++m) {
      Evaluation e(scene, m == 0);
      for (int r = 0; r < 40; ++r) e.run(Kernel::Ours, threads);
    }
    return 0;
  }
  const bool quick = std::getenv("ZV_BENCH_QUICK") != nullptr && std::atoi(std::getenv("ZV_BENCH_QUICK")) != 0;
  const int cores = std::max(1u, std::thread::hardware_concurrency());
  double load = -1;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = -1;
    std::fclose(f);
  }
  std::printf("%d cores, load average at start %.2f%s\n", cores, load, quick ? " (quick run)" : "");
  std::printf("targets: ours/today 1t <= 0.60; ours 8t speed-up at 256^3 idle >= 5x; loaded 8t never slower than 1t\n");
  const std::vector<int> sides = quick ? std::vector<int>{64} : std::vector<int>{128, 256};
  for (int n : sides) perEvaluation(n, quick ? 3 : (n <= 128 ? 9 : 5), false);
  {
    BusyLoad busy(cores);
    perEvaluation(quick ? 64 : 128, quick ? 5 : 15, true);
  }
  wholeRegistration(quick ? 64 : 128, quick ? 1 : 3, cores);
  return 0;
}
