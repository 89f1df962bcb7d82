// How many threads work on one codec call at once. The pool's threads live
// between calls, so they are not counted as threads of the process: this
// program wraps the two ways into the pool (parallelFor and AsyncTask, by
// -Wl,--wrap in CMakeLists.txt) so that every piece of a loop and every task
// counts as work on the thread that runs it, and the calling thread counts
// for the whole call.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "core/codec_driver.h"
#include "core/thread_pool.h"
#include "test_images.h"
#include "test_support.h"
#include "zv_thread_faults.h"
#include "zv_thread_watch.h"

namespace {

std::atomic<zvtest::WorkWatch*> watching{nullptr};

using Body = std::function<void(int64_t, int64_t)>;

}  // namespace

extern "C" {

void __real__ZN2zv8multires11parallelForElilRKSt8functionIFvllEEi(int64_t count, int threads, int64_t minPerPiece,
                                                                  const Body& body, int piecesPerThread);
void __real__ZN2zv8multires9AsyncTaskC1EiSt8functionIFvvEE(zv::multires::AsyncTask* self, int threads,
                                                           std::function<void()> task);

void __wrap__ZN2zv8multires11parallelForElilRKSt8functionIFvllEEi(int64_t count, int threads, int64_t minPerPiece,
                                                                  const Body& body, int piecesPerThread) {
    zvtest::WorkWatch* const watch = watching.load();
    if (!watch) {
        __real__ZN2zv8multires11parallelForElilRKSt8functionIFvllEEi(count, threads, minPerPiece, body,
                                                                     piecesPerThread);
        return;
    }
    const Body counted = [watch, &body](int64_t begin, int64_t end) {
        zvtest::WorkWatch::Scope atWork(*watch);
        body(begin, end);
    };
    __real__ZN2zv8multires11parallelForElilRKSt8functionIFvllEEi(count, threads, minPerPiece, counted, piecesPerThread);
}

void __wrap__ZN2zv8multires9AsyncTaskC1EiSt8functionIFvvEE(zv::multires::AsyncTask* self, int threads,
                                                           std::function<void()> task) {
    if (zvtest::WorkWatch* const watch = watching.load())
        task = [watch, inner = std::move(task)] {
            zvtest::WorkWatch::Scope atWork(*watch);
            inner();
        };
    __real__ZN2zv8multires9AsyncTaskC1EiSt8functionIFvvEE(self, threads, std::move(task));
}

}  // extern "C"

namespace zv::multires {
namespace {

class WorkingThreads : public ::testing::Test {
protected:
    void SetUp() override { watching = &watch; }
    void TearDown() override { watching = nullptr; }

    // The most threads at work at once while a caller compresses and
    // decompresses `image` on `threads` threads (twice, so that a second
    // call meets a pool already built), checking the results.
    int mostAtOnce(int threads) {
        watch.restart();
        zvtest::WorkWatch::Scope caller(watch);
        for (int repeat = 0; repeat < 2; ++repeat) {
            const CompressOutcome c = compressImage(testing::compressRequest(image, kSide, kSide, 5, threads));
            EXPECT_EQ(c.stream, stream);
            const DecompressOutcome d =
                decompressImage(testing::decompressRequest(bytes, int64_t(image.size()), threads));
            EXPECT_EQ(d.result, kOk);
            EXPECT_EQ(d.pixels, decoded);
        }
        return watch.most();
    }

    // Large enough that decoding reads blocks while the pool places earlier ones.
    static constexpr int kSide = 2048;
    static void SetUpTestSuite() {
        image = testing::makeImage(kSide, kSide, 12, testing::Content::Noisy, 17);
        stream = compressImage(testing::compressRequest(image, kSide, kSide, 5, 1)).stream;
        bytes = testing::toBytes(stream);
        decoded = decompressImage(testing::decompressRequest(bytes, int64_t(image.size()), 1)).pixels;
    }
    static std::vector<int32_t> image, decoded;
    static std::vector<uint32_t> stream;
    static std::vector<uint8_t> bytes;

    zvtest::WorkWatch watch;
};

std::vector<int32_t> WorkingThreads::image, WorkingThreads::decoded;
std::vector<uint32_t> WorkingThreads::stream;
std::vector<uint8_t> WorkingThreads::bytes;

// The wrapping itself: a piece and a task each count as work.
TEST_F(WorkingThreads, PiecesAndTasksAreCounted) {
    parallelFor(8, 1, 1, [](int64_t, int64_t) {});
    EXPECT_EQ(watch.most(), 1);
    watch.restart();
    AsyncTask task(1, [] {});
    task.finish();
    EXPECT_EQ(watch.most(), 1);
}

// Encoding and decoding (whose reading goes on while the pool places the
// blocks read before) never have more threads at work than the call asked.
TEST_F(WorkingThreads, ACallWorksOnAtMostTheThreadsItAsks) {
    for (int threads : {1, 2, 3, 4}) {
        if (threads > machineThreads()) break;
        SCOPED_TRACE(threads);
        EXPECT_LE(mostAtOnce(threads), threads);
    }
}

// 0 asks for the processors this process may use (its CPU affinity, as
// under taskset or a container's CPU set), not for the machine's.
TEST_F(WorkingThreads, ZeroMeansTheProcessorsThisProcessMayUse) {
    const int all = zvtest::cpusAllowed();
    if (all < 2) GTEST_SKIP() << "one processor: nothing narrower to give";
    zvtest::CpuLimit limit(all > 2 ? 2 : 1);
    ASSERT_GT(limit.cpus(), 0);
    EXPECT_EQ(machineThreads(), limit.cpus());
    EXPECT_EQ(resolveThreads(0), limit.cpus());
    EXPECT_EQ(resolveThreads(64), limit.cpus());
    EXPECT_LE(mostAtOnce(0), limit.cpus());
}

}  // namespace
}  // namespace zv::multires
