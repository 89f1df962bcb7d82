// The threads of this process, counted while code under test runs (Linux:
// /proc/self/task), for tests of how many threads a call starts.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace zvtest {

inline int threadsOfThisProcess() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// Counts the process's threads over and over on a thread of its own; most()
// is the largest count seen since the last restart().
class ThreadWatch {
public:
    ThreadWatch()
        : watcher_([this] {
              while (watching_.load()) most_ = std::max(most_.load(), threadsOfThisProcess());
          }) {}
    ~ThreadWatch() {
        watching_ = false;
        watcher_.join();
    }
    ThreadWatch(const ThreadWatch&) = delete;
    ThreadWatch& operator=(const ThreadWatch&) = delete;

    // Starts a new measure; returns the count now (the watching thread among them).
    int restart() {
        const int now = threadsOfThisProcess();
        most_ = now;
        return now;
    }
    int most() const { return most_.load(); }

private:
    std::atomic<bool> watching_{true};
    std::atomic<int> most_{0};
    std::thread watcher_;
};

}  // namespace zvtest
