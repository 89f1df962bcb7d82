// A small library over the codec core, loaded and unloaded by the pool test.
#include <atomic>

#include "core/thread_pool.h"

extern "C" __attribute__((visibility("default"))) int zvPoolProbeRun() {
    std::atomic<int> sum{0};
    zv::multires::parallelFor(1000, zv::multires::resolveThreads(0), 1,
                              [&](int64_t begin, int64_t end) { sum += static_cast<int>(end - begin); });
    return sum.load();
}
