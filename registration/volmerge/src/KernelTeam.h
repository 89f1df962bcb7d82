#ifndef VOLMERGE_KERNELTEAM_H
#define VOLMERGE_KERNELTEAM_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// The worker threads of the metric kernels, kept by a functional across
// its evaluations. A run hands out numbered chunks of work one at a time to
// whichever participant asks next (the calling thread and the workers), so
// a thread that the system holds back delays only the chunk it has taken.
// Between runs the workers wait a few tens of microseconds, then sleep on
// a condition variable: an idle team takes no processor time from other
// programs.
class KernelTeam {
public:
  static constexpr int ChunksPerThread = 4;

  KernelTeam() = default;
  KernelTeam(const KernelTeam&) = delete;
  KernelTeam& operator=(const KernelTeam&) = delete;
  ~KernelTeam();

  // Calls task(chunk, slot, first) once for every chunk in [0, chunks), on
  // at most `threads` threads: the caller is slot 0, the workers slots 1 to
  // threads - 1, but no more threads than leave each about
  // ChunksPerThread chunks (a thread the system holds back in the middle
  // of a chunk stalls the run, which costs more where each thread has
  // little to do). `first` is true for
  // the first chunk a slot takes in this run. Returns when every chunk has
  // run; then slotUsed(s) tells whether slot s took any. Tasks must not
  // throw. Not reentrant: one run at a time per team.
  template <class Task>
  void run(int threads, int chunks, Task& task) {
    runErased(threads, chunks, &call<Task>, &task);
  }
  bool slotUsed(int slot) const {
    return slot >= 0 && static_cast<std::size_t>(slot) < used_.size() && used_[static_cast<std::size_t>(slot)] != 0;
  }

  // The workers started so far (they are started on first need).
  int workers() const { return static_cast<int>(threads_.size()); }

private:
  using Fn = void (*)(void*, int, int, bool);
  struct Job {
    Fn fn = nullptr;
    void* context = nullptr;
    int chunks = 0;
    int slots = 0;  // slots 0..slots-1 take part
  };

  template <class Task>
  static void call(void* task, int chunk, int slot, bool first) {
    (*static_cast<Task*>(task))(chunk, slot, first);
  }

  void runErased(int threads, int chunks, Fn fn, void* context);
  void startWorkers(int count);
  void workerLoop(int slot);
  // Takes and runs chunks of run `generation` until none is left.
  void work(int slot, std::uint32_t generation, const Job& job);

  std::vector<std::thread> threads_;
  std::vector<unsigned char> used_{0};

  std::mutex mutex_;              // guards job_, generation_ and stop_
  std::condition_variable wake_;  // workers wait here between runs
  Job job_;
  std::uint32_t generation_ = 0;
  bool stop_ = false;
  std::atomic<std::uint32_t> published_{0};  // generation_, read by spinning workers

  // The next chunk of the current run, as generation << 32 | index, so a
  // worker that wakes after its run has ended cannot take a later run's
  // chunk under the old run's job.
  std::atomic<std::uint64_t> next_{0};
  std::atomic<int> done_{0};  // chunks finished in the current run
  std::mutex doneMutex_;
  std::condition_variable finished_;  // the caller waits here for the last chunk
};

#endif
