#include "KernelTeam.h"

#include <algorithm>
#include <chrono>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#  include <immintrin.h>
#  define VOLMERGE_PAUSE() _mm_pause()
#else
#  define VOLMERGE_PAUSE() std::this_thread::yield()
#endif

namespace {

// How long a thread polls before it sleeps: long enough to catch the next
// run of an optimizer that evaluates back to back, short enough that an
// idle team costs nothing measurable.
constexpr std::chrono::microseconds SpinTime(50);

// Polls ready() for SpinTime; true as soon as it holds.
template <class Ready>
bool spinUntil(Ready ready) {
  const auto end = std::chrono::steady_clock::now() + SpinTime;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
      VOLMERGE_PAUSE();
    }
    if (std::chrono::steady_clock::now() >= end) return ready();
  }
}

}  // namespace

KernelTeam::~KernelTeam() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void KernelTeam::startWorkers(int count) {
  // Called between runs only: no worker touches used_ then. A thread the
  // system refuses, or memory running out while one is made, ends the
  // starting: runs go on with the threads started (a failed emplace_back
  // leaves threads_ as it was, and used_ has a slot for each of them).
  try {
    used_.resize(static_cast<std::size_t>(count) + 1, 0);
    while (workers() < count) {
      const int slot = workers() + 1;
      threads_.emplace_back([this, slot] { workerLoop(slot); });
    }
  } catch (...) {
  }
}

void KernelTeam::runErased(int threads, int chunks, Fn fn, void* context) {
  std::fill(used_.begin(), used_.end(), 0);
  if (chunks <= 0) return;
  int slots = std::max(1, std::min(threads, chunks / ChunksPerThread));
  if (slots - 1 > workers()) startWorkers(slots - 1);
  slots = std::min(slots, workers() + 1);
  if (slots == 1) {
    used_[0] = 1;
    for (int c = 0; c < chunks; ++c) fn(context, c, 0, c == 0);
    return;
  }

  Job job;
  job.fn = fn;
  job.context = context;
  job.chunks = chunks;
  job.slots = slots;
  std::uint32_t generation;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = job;
    generation = ++generation_;
    done_.store(0, std::memory_order_relaxed);
    next_.store(static_cast<std::uint64_t>(generation) << 32, std::memory_order_release);
    published_.store(generation, std::memory_order_release);
  }
  wake_.notify_all();

  work(0, generation, job);
  // Wait for chunks that workers still run.
  const auto allDone = [&] { return done_.load(std::memory_order_acquire) >= chunks; };
  if (!spinUntil(allDone)) {
    std::unique_lock<std::mutex> lock(doneMutex_);
    finished_.wait(lock, allDone);
  }
}

void KernelTeam::work(int slot, std::uint32_t generation, const Job& job) {
  bool first = true;
  for (;;) {
    std::uint64_t current = next_.load(std::memory_order_acquire);
    for (;;) {
      if (static_cast<std::uint32_t>(current >> 32) != generation ||
          static_cast<std::int64_t>(current & 0xffffffffu) >= job.chunks)
        return;
      if (next_.compare_exchange_weak(current, current + 1, std::memory_order_acq_rel)) break;
    }
    if (first) used_[static_cast<std::size_t>(slot)] = 1;
    job.fn(job.context, static_cast<int>(current & 0xffffffffu), slot, first);
    first = false;
    if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == job.chunks) {
      // Under the lock, so that the caller cannot test and then sleep past
      // this notification.
      std::lock_guard<std::mutex> lock(doneMutex_);
      finished_.notify_one();
    }
  }
}

void KernelTeam::workerLoop(int slot) {
  std::uint32_t seen = 0;
  for (;;) {
    spinUntil([&] { return published_.load(std::memory_order_acquire) != seen; });
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
      job = job_;
    }
    if (slot < job.slots) work(slot, seen, job);
  }
}
