// The threads of this process, counted while code under test runs (Linux:
// /proc/self/task), for tests of how many threads a call starts; and the
// threads at work at once, for code whose threads outlive its calls.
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

// Counts the threads at work at once: each marks the stretches it works
// with a Scope (nested scopes on one thread count once); most() is the
// largest number inside a scope at the same time since the last restart().
class WorkWatch {
public:
    class Scope {
    public:
        explicit Scope(WorkWatch& watch) : watch_(watch) {
            if (depth()++ == 0) {
                const int now = ++watch_.now_;
                int seen = watch_.most_.load();
                while (now > seen && !watch_.most_.compare_exchange_weak(seen, now)) {
                }
            }
        }
        ~Scope() {
            if (--depth() == 0) --watch_.now_;
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        static int& depth() {
            thread_local int d = 0;
            return d;
        }
        WorkWatch& watch_;
    };

    void restart() { most_ = now_.load(); }
    int most() const { return most_.load(); }

private:
    std::atomic<int> now_{0};
    std::atomic<int> most_{0};
};

}  // namespace zvtest
