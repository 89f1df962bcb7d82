// The kernel resampler shrinking a 512 x 512 x 100 int16 volume to
// 256 x 256 x 50 (bell filter) at 1, 2, 4 and 8 threads, beside a memory
// floor at the same thread count: a pass that reads every input voxel once
// and writes every output voxel once, and nothing else. Each row gives the
// best of several alternating runs, the speed-up over one thread and the
// ratio to the floor, and the processor time of the best resampling (all
// threads; on a busy machine it shows the work done apart from the waiting).
// The last lines compare with the targets (at most 50 ms on 1 thread, at
// most 10 ms and at least 5x on 8).
// Optional arguments: repeats (default 9; 3 when ZV_BENCH_QUICK=1, the CI run).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "wblib/WbResampler.h"

namespace {

const WbVec3i kIn(512, 512, 100), kOut(256, 256, 50);

struct Times {
  double wall = 1e30, cpu = 0;  // of the fastest run
};

double now(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void timeOnce(const std::function<void()>& run, Times& best) {
  const double w0 = now(CLOCK_MONOTONIC), c0 = now(CLOCK_PROCESS_CPUTIME_ID);
  run();
  const double wall = now(CLOCK_MONOTONIC) - w0, cpu = now(CLOCK_PROCESS_CPUTIME_ID) - c0;
  if (wall < best.wall) best = {wall, cpu};
}

// Best of `repeats` runs of each, the two taking turns so that a busy
// machine slows both alike.
std::pair<Times, Times> bestTimes(int repeats, const std::function<void()>& a, const std::function<void()>& b) {
  Times bestA, bestB;
  for (int i = 0; i < repeats; ++i) {
    timeOnce(a, bestA);
    timeOnce(b, bestB);
  }
  return {bestA, bestB};
}

// The floor: each thread reads its share of input slices once (a running
// maximum of eight voxels per output voxel, which keeps the loads) and
// writes its share of output voxels once.
void memoryFloor(const std::vector<std::int16_t>& in, std::vector<std::int16_t>& out, int threads) {
  const std::size_t outCount = out.size(), perOut = in.size() / outCount;  // 8
  auto work = [&](int t) {
    const std::size_t b = outCount * t / threads, e = outCount * (t + 1) / threads;
    const std::int16_t* p = in.data() + b * perOut;
    for (std::size_t i = b; i < e; ++i, p += perOut) {
      std::int16_t m = p[0];
      for (std::size_t k = 1; k < perOut; ++k) m = std::max(m, p[k]);
      out[i] = m;
    }
  };
  std::vector<std::thread> started;
  for (int t = 1; t < threads; ++t) started.emplace_back(work, t);
  work(0);
  for (std::thread& th : started) th.join();
}

}  // namespace

int main(int argc, char** argv) {
  const char* quick = std::getenv("ZV_BENCH_QUICK");
  const int defaultRepeats = quick && std::string(quick) == "1" ? 3 : 9;
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : defaultRepeats;
  std::vector<std::int16_t> in(std::size_t(kIn[0]) * kIn[1] * kIn[2]);
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < in.size(); ++i) {  // a smooth ramp with noise, CT-like values
    state = state * 1664525u + 1013904223u;
    in[i] = static_cast<std::int16_t>(int(i % 512) * 4 - 1000 + int(state >> 24));
  }
  std::vector<std::int16_t> out(std::size_t(kOut[0]) * kOut[1] * kOut[2]);
  std::vector<std::int16_t> floorOut(out.size());
  WbTypedData3D o(kOut, WbTypedPointer(out.data(), WbPrimType::Int16), 1);
  WbTypedData3D i(kIn, WbTypedPointer(in.data(), WbPrimType::Int16), 1);

  std::printf("resampler %dx%dx%d int16 -> %dx%dx%d, bell filter, best of %d, alternating with the floor\n", kIn[0],
              kIn[1], kIn[2], kOut[0], kOut[1], kOut[2], repeats);
  std::printf("%8s %14s %10s %12s %16s %18s\n", "threads", "resample ms", "floor ms", "speed-up", "resample/floor",
              "resample cpu ms");
  double one = 0, eight = 0;
  bool ok = true;
  for (int threads : {1, 2, 4, 8}) {
    auto resample = [&] {
      WbString error;
      ok = WbResampler::resample(o, i, WbVec3f(kOut), threads, 0.0, WbZoomResampler::bell_filter,
                                 WbZoomResampler::bell_support, WbResampler::Separable, error, nullptr) &&
           ok;
    };
    const auto [rt, ft] = bestTimes(repeats, resample, [&] { memoryFloor(in, floorOut, threads); });
    const double r = rt.wall, f = ft.wall;
    if (threads == 1) one = r;
    if (threads == 8) eight = r;
    std::printf("%8d %14.1f %10.1f %11.2fx %16.2f %18.1f\n", threads, r, f, one / r, r / f, rt.cpu);
  }
  if (!ok) {
    std::printf("the resampler refused the volume\n");
    return 1;
  }
  std::printf("target 1 thread  <= 50 ms: %.1f ms, %s\n", one, one <= 50.0 ? "met" : "missed");
  std::printf("target 8 threads <= 10 ms: %.1f ms, %s\n", eight, eight <= 10.0 ? "met" : "missed");
  std::printf("target 8 threads >= 5x 1 thread: %.2fx, %s\n", one / eight, one / eight >= 5.0 ? "met" : "missed");
  return 0;
}
