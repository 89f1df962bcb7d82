// What a hosting process can do to a library while it starts its threads,
// made at will inside a test program: a thread start held inside
// pthread_create, an allocation that fails right after a thread start, and
// a narrower set of processors. The program links the object library
// zv_thread_faults, whose pthread_create and operator new take the place of
// the system's for the whole program (and the libraries it loads) and pass
// every call on unless a test has armed them.
#pragma once

#include <pthread.h>
#include <sched.h>

namespace zvtest {

// While it lives, the next thread start that another thread than its
// creator makes stops inside pthread_create, before the thread exists,
// until release() (or the destructor).
class ThreadStartHold {
public:
    ThreadStartHold();
    ~ThreadStartHold();
    ThreadStartHold(const ThreadStartHold&) = delete;
    ThreadStartHold& operator=(const ThreadStartHold&) = delete;

    // Waits up to `seconds` for a start to be held; true once one is.
    bool waitHeld(int seconds) const;
    void release();
};

// While it lives, the first operator new that the creating thread calls
// after its `starts`-th thread start from now on throws std::bad_alloc
// (once): the moment a thread has started and the next one is being made.
class AllocationFailureAfterStarts {
public:
    explicit AllocationFailureAfterStarts(int starts);
    ~AllocationFailureAfterStarts();
    AllocationFailureAfterStarts(const AllocationFailureAfterStarts&) = delete;
    AllocationFailureAfterStarts& operator=(const AllocationFailureAfterStarts&) = delete;

    // Whether the failure was thrown.
    bool thrown() const;
};

// The processors the calling thread may run on now.
inline int cpusAllowed() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

// While it lives, the calling thread may run on only the first `cpus` of the
// processors it was allowed (as under taskset); cpus() tells how many it got.
class CpuLimit {
public:
    explicit CpuLimit(int cpus) {
        CPU_ZERO(&before_);
        if (sched_getaffinity(0, sizeof before_, &before_) != 0) return;
        cpu_set_t fewer;
        CPU_ZERO(&fewer);
        int kept = 0;
        for (int c = 0; c < CPU_SETSIZE && kept < cpus; ++c)
            if (CPU_ISSET(c, &before_)) {
                CPU_SET(c, &fewer);
                ++kept;
            }
        if (sched_setaffinity(0, sizeof fewer, &fewer) == 0) set_ = true;
    }
    ~CpuLimit() {
        if (set_) sched_setaffinity(0, sizeof before_, &before_);
    }
    CpuLimit(const CpuLimit&) = delete;
    CpuLimit& operator=(const CpuLimit&) = delete;

    int cpus() const { return set_ ? cpusAllowed() : 0; }

private:
    cpu_set_t before_;
    bool set_ = false;
};

}  // namespace zvtest
