#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <dirent.h>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/codec_driver.h"
#include "core/thread_pool.h"
#include "test_images.h"

namespace zv::multires {
namespace {

TEST(ThreadPool, EveryIndexRunsOnceInPiecesOfTheAskedSize) {
    struct Case {
        int64_t count;
        int threads;
        int64_t minPerPiece;
        int piecesPerThread;
    } cases[] = {
        {0, 8, 1, 1}, {1, 8, 1, 1}, {7, 8, 1, 1}, {1000, 8, 1, 4}, {1000, 3, 100, 1},
        {1000, 8, 400, 1}, {999, 0, 1, 2}, {5, 1, 1, 1}, {100000, 64, 16, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " items, " << c.threads << " threads, " << c.minPerPiece
                                          << " per piece");
        std::vector<std::atomic<int>> seen(static_cast<size_t>(c.count));
        std::atomic<int> shortPieces{0};
        parallelFor(
            c.count, c.threads, c.minPerPiece,
            [&](int64_t begin, int64_t end) {
                if (end - begin < c.minPerPiece && end != c.count) ++shortPieces;
                for (int64_t i = begin; i < end; ++i) ++seen[static_cast<size_t>(i)];
            },
            c.piecesPerThread);
        for (const auto& s : seen) ASSERT_EQ(s.load(), 1);
        EXPECT_EQ(shortPieces.load(), 0);
    }
}

TEST(ThreadPool, APieceThatThrowsIsReportedAfterTheOthersEnd) {
    std::atomic<int> ran{0};
    EXPECT_THROW(parallelFor(64, 8, 1,
                             [&](int64_t begin, int64_t end) {
                                 ran += static_cast<int>(end - begin);
                                 if (begin == 0) throw std::bad_alloc();
                             }),
                 std::bad_alloc);
    EXPECT_EQ(ran.load(), 64);

    AsyncTask task(8, [] { throw std::runtime_error("task"); });
    EXPECT_THROW(task.finish(), std::runtime_error);
}

TEST(ThreadPool, NestedLoopsAndTasksRunOnTheirCallersThread) {
    std::atomic<int> total{0};
    parallelFor(16, 8, 1, [&](int64_t begin, int64_t end) {
        for (int64_t i = begin; i < end; ++i) {
            const auto outer = std::this_thread::get_id();
            parallelFor(4, 8, 1, [&](int64_t b, int64_t e) {
                EXPECT_EQ(std::this_thread::get_id(), outer);
                total += static_cast<int>(e - b);
            });
        }
    });
    EXPECT_EQ(total.load(), 64);

    int value = 0;
    {
        AsyncTask serial(1, [&] { value = 7; });
        EXPECT_FALSE(serial.done());
        serial.finish();
        EXPECT_TRUE(serial.done());
    }
    EXPECT_EQ(value, 7);
}

// Calls made from several threads at once each get their own stream.
TEST(ThreadPool, ConcurrentCallsGiveTheSerialResults) {
    std::vector<std::vector<int32_t>> images;
    std::vector<std::vector<uint32_t>> expected;
    for (int i = 0; i < 6; ++i) {
        images.push_back(testing::makeImage(300 + 40 * i, 260 + 30 * i, 12, testing::Content::Edged, 20 + i));
        CompressRequest q;
        q.pixels = images.back().data();
        q.pixelsLength = int64_t(images.back().size());
        q.heightOrig = 300 + 40 * i;
        q.widthOrig = 260 + 30 * i;
        q.quantif = 7;
        q.destinationLength = q.pixelsLength;
        q.threads = 1;
        expected.push_back(compressImage(q).stream);
    }
    std::vector<std::thread> callers;
    std::atomic<int> mismatches{0};
    for (int i = 0; i < 6; ++i) {
        callers.emplace_back([&, i] {
            for (int repeat = 0; repeat < 3; ++repeat) {
                CompressRequest q;
                q.pixels = images[i].data();
                q.pixelsLength = int64_t(images[i].size());
                q.heightOrig = 300 + 40 * i;
                q.widthOrig = 260 + 30 * i;
                q.quantif = 7;
                q.destinationLength = q.pixelsLength;
                q.threads = 0;
                if (compressImage(q).stream != expected[i]) ++mismatches;
            }
        });
    }
    for (auto& t : callers) t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

int threadsOfThisProcess() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// The pool lives in the library: unloading it ends its threads.
TEST(ThreadPool, UnloadingTheLibraryEndsItsThreads) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: no workers are made";
    const int before = threadsOfThisProcess();
    void* library = dlopen(ZV_POOL_PROBE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto run = reinterpret_cast<int (*)()>(dlsym(library, "zvPoolProbeRun"));
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run(), 1000);
    EXPECT_GT(threadsOfThisProcess(), before);
    ASSERT_EQ(dlclose(library), 0);
    EXPECT_EQ(threadsOfThisProcess(), before);
}

}  // namespace
}  // namespace zv::multires
