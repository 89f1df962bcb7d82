#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/codec_driver.h"
#include "core/thread_pool.h"
#include "test_images.h"
#include "test_support.h"
#include "zv_thread_faults.h"
#include "zv_thread_watch.h"

namespace zv::multires {
namespace {

TEST(ThreadPool, EveryIndexRunsOnceInPiecesOfTheAskedSize) {
    struct Case {
        int64_t count;
        int threads;
        int64_t minPerPiece;
        int piecesPerThread;
    } cases[] = {
        {0, 8, 1, 1},
        {1, 8, 1, 1},
        {7, 8, 1, 1},
        {1000, 8, 1, 4},
        {1000, 3, 100, 1},
        {1000, 8, 400, 1},
        {999, resolveThreads(0), 1, 2},
        {5, 1, 1, 1},
        {100000, 64, 16, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.count << " items, " << c.threads << " threads, " << c.minPerPiece << " per piece");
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

TEST(ThreadPool, PiecesFollowTheWorkAndHelpersTheFreeCores) {
    const int machine = machineThreads();
    struct PieceCase {
        int64_t count;
        int threads;
        int64_t minPerPiece;
        int piecesPerThread;
        int64_t pieces;
    } pieceCases[] = {
        {0, 8, 1, 1, 0},    {1, 1, 1, 1, 1},   {100, 1, 1, 4, 4}, {100, 1, 60, 1, 1},
        {512, 1, 16, 1, 1}, {31, 1, 16, 1, 1}, {32, 1, 16, 2, 2}, {1000, 1, 1000, 8, 1},
    };
    for (const auto& c : pieceCases) {
        SCOPED_TRACE(::testing::Message() << c.count << " items, " << c.minPerPiece << " per piece");
        EXPECT_EQ(plannedPieces(c.count, c.threads, c.minPerPiece, c.piecesPerThread), c.pieces);
    }
    // Asking for more threads than the machine has counts as the machine's count, and so does 0.
    EXPECT_EQ(resolveThreads(0), machine);
    EXPECT_EQ(resolveThreads(machine + 5), machine);
    EXPECT_EQ(plannedPieces(1 << 20, resolveThreads(0), 1, 1), machine);
    EXPECT_EQ(plannedPieces(1 << 20, machine + 5, 1, 2), 2 * machine);

    struct HelperCase {
        int wanted, idle, running, machine, helpers;
    } helperCases[] = {
        {7, 7, 1, 8, 7},   // one call alone on an idle pool
        {7, 7, 2, 8, 6},   // a second call at work keeps a core
        {7, 7, 8, 8, 0},   // eight calls at work: each runs alone
        {7, 2, 1, 8, 2},   // workers busy with another call's loop
        {3, 7, 1, 8, 3},   // few pieces want few helpers
        {7, 7, 10, 8, 0},  // more threads than cores never goes negative
        {0, 7, 1, 8, 0},
    };
    for (const auto& c : helperCases) {
        SCOPED_TRACE(::testing::Message() << c.wanted << " wanted, " << c.idle << " idle, " << c.running << " running");
        EXPECT_EQ(helpersAllowed(c.wanted, c.idle, c.running, c.machine), c.helpers);
    }
}

// A loop that finds every worker busy with another call's loop runs its
// pieces on its own thread at once instead of waiting for them.
TEST(ThreadPool, ALoopFindingThePoolBusyRunsOnItsCallersThread) {
    if (machineThreads() < 2) GTEST_SKIP() << "one core: no workers are made";
    const int holders = machineThreads();  // the other caller and every worker
    std::atomic<int> holding{0};
    std::atomic<bool> release{false};
    std::thread other;
    // A worker still leaving an earlier test's loop is not free yet; then
    // fewer pieces start, and the hold is tried again.
    for (int attempt = 0; attempt < 5 && holding.load() < holders; ++attempt) {
        if (other.joinable()) {
            release = true;
            other.join();
            release = false;
            holding = 0;
        }
        other = std::thread([&] {
            parallelFor(holders, holders, 1, [&](int64_t begin, int64_t end) {
                holding += static_cast<int>(end - begin);
                while (!release.load()) std::this_thread::yield();
            });
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (holding.load() < holders && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    }
    if (holding.load() < holders) {
        release = true;
        other.join();
        FAIL() << "the workers never all took a piece";
    }

    const auto self = std::this_thread::get_id();
    std::atomic<int> elsewhere{0}, ran{0};
    parallelFor(64, resolveThreads(0), 1, [&](int64_t begin, int64_t end) {
        elsewhere += std::this_thread::get_id() != self;
        ran += static_cast<int>(end - begin);
    });
    EXPECT_EQ(ran.load(), 64);
    EXPECT_EQ(elsewhere.load(), 0);
    EXPECT_EQ(holding.load(), holders);  // the other call's pieces were still held
    release = true;
    other.join();
}

TEST(Codec, SmallPicturesRunOnTheCallersThreadWhateverTheyAsk) {
    struct Case {
        int64_t side;
        int asked, threads;
    } cases[] = {
        {8, 8, 1},   {256, 2, 1}, {512, 8, 1}, {760, 1, 1},  {760, 4, 1},
        {768, 8, 8}, {768, 2, 2}, {768, 1, 1}, {2048, 3, 3}, {32760, 6, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.side << " side, " << c.asked << " asked");
        EXPECT_EQ(threadsForPicture(c.side, c.asked), c.threads);
    }
}

// Callers at once, each compressing and decoding its own images with its
// own thread count, small and large, get what one serial call gives.
TEST(ThreadPool, ConcurrentDecodesAndMixedThreadCountsGiveTheSerialResults) {
    struct Image {
        int height, width;
        std::vector<int32_t> px;
        std::vector<uint32_t> stream;
        std::vector<uint8_t> bytes;
        std::vector<int32_t> decoded;
    };
    std::vector<Image> images;
    const int sides[][2] = {{24, 20}, {300, 260}, {512, 512}, {770, 700}, {1030, 900}};
    for (int i = 0; i < 5; ++i) {
        Image im{sides[i][0], sides[i][1], {}, {}, {}, {}};
        im.px = testing::makeImage(im.height, im.width, 12 + 2 * (i % 3), testing::Content::Edged, 60 + i);
        im.stream = compressImage(testing::compressRequest(im.px, im.height, im.width, 5, 1)).stream;
        im.bytes = testing::toBytes(im.stream);
        im.decoded = decompressImage(testing::decompressRequest(im.bytes, int64_t(im.px.size()), 1)).pixels;
        ASSERT_FALSE(im.decoded.empty());
        images.push_back(std::move(im));
    }
    const int threadCounts[] = {0, 1, 2, 8};
    std::vector<std::thread> callers;
    std::atomic<int> mismatches{0};
    for (int c = 0; c < 8; ++c) {
        callers.emplace_back([&, c] {
            for (int repeat = 0; repeat < 6; ++repeat) {
                const Image& im = images[size_t(c + repeat) % images.size()];
                const int threads = threadCounts[(c + repeat) % 4];
                if (compressImage(testing::compressRequest(im.px, im.height, im.width, 5, threads)).stream != im.stream)
                    ++mismatches;
                const DecompressOutcome out =
                    decompressImage(testing::decompressRequest(im.bytes, int64_t(im.px.size()), threads));
                if (out.result != kOk || out.pixels != im.decoded) ++mismatches;
            }
        });
    }
    for (auto& t : callers) t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// The pool lives in the library: unloading it ends its threads.
TEST(ThreadPool, UnloadingTheLibraryEndsItsThreads) {
    if (machineThreads() < 2) GTEST_SKIP() << "one core: no workers are made";
    const int before = zvtest::threadsOfThisProcess();
    void* library = dlopen(ZV_POOL_PROBE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto run = reinterpret_cast<int (*)()>(dlsym(library, "zvPoolProbeRun"));
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run(), 1000);
    EXPECT_GT(zvtest::threadsOfThisProcess(), before);
    ASSERT_EQ(dlclose(library), 0);
    EXPECT_EQ(zvtest::threadsOfThisProcess(), before);
}

// How a child process ended: its exit status, or -1 for a signal or a hang
// (after `seconds` it is killed).
int childExit(pid_t child, int seconds) {
    int status = 0;
    for (int waited = 0; waited < seconds * 100; ++waited) {
        const pid_t r = waitpid(child, &status, WNOHANG);
        if (r == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0) return -1;
        usleep(10000);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
}

// A child forked while the pool exists, even while another thread of the
// parent is encoding, has none of the pool's threads: it encodes on its own
// thread, gets the same stream, and exits through the normal exit handlers.
TEST(ThreadPool, AForkedChildEncodesAndExits) {
#if defined(__SANITIZE_ADDRESS__)
    // GCC 12's AddressSanitizer allocator takes no locks around fork(): a
    // child forked while any other thread allocates or frees (a worker ending
    // its piece, a thread exiting) waits for ever on the lock it held.
    GTEST_SKIP() << "the sanitizer's allocator is not fork-safe";
#endif
    const int side = 800;  // threaded when the machine has cores to spare
    const std::vector<int32_t> px = testing::makeImage(side, side, 12, testing::Content::Edged, 9);
    const std::vector<uint32_t> expected = compressImage(testing::compressRequest(px, side, side, 5, 1)).stream;
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(compressImage(testing::compressRequest(px, side, side, 5, 0)).stream, expected);

    std::atomic<bool> stop{false};
    std::thread busy([&] {
        while (!stop.load()) compressImage(testing::compressRequest(px, side, side, 5, 0));
    });
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const bool same = compressImage(testing::compressRequest(px, side, side, 5, 0)).stream == expected;
            std::exit(same ? 0 : 3);
        }
        EXPECT_EQ(childExit(child, 60), 0);
    }
    stop = true;
    busy.join();
}

// The probe library, loaded afresh: a copy of the codec core whose pool is
// not built yet.
struct Probe {
    Probe() : library(dlopen(ZV_POOL_PROBE_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {
        if (library) run = reinterpret_cast<int (*)()>(dlsym(library, "zvPoolProbeRun"));
    }
    ~Probe() {
        if (library) dlclose(library);
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    void* library;
    int (*run)() = nullptr;
};

// A child forked while another thread is building the pool (held here in
// the start of the first worker) never waits for that build, which it will
// never see end: its calls run on its own thread, and it exits.
TEST(ThreadPool, AChildForkedWhileThePoolIsBuiltWorksAndExits) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator is not fork-safe";
#endif
    if (machineThreads() < 2) GTEST_SKIP() << "one core: no workers are made";
    Probe probe;
    ASSERT_NE(probe.run, nullptr) << dlerror();
    int built = 0;
    {
        zvtest::ThreadStartHold hold;
        std::thread builder([&] { built = probe.run(); });
        if (hold.waitHeld(60)) {
            std::fflush(nullptr);
            const pid_t child = fork();
            if (child == 0) std::exit(probe.run() == 1000 ? 0 : 3);
            EXPECT_GT(child, 0);
            if (child > 0) {
                EXPECT_EQ(childExit(child, 60), 0);
            }
        } else {
            ADD_FAILURE() << "the pool started no worker";
        }
        hold.release();
        builder.join();
    }
    EXPECT_EQ(built, 1000);
}

// Memory running out while the pool starts its workers (the allocation right
// after a worker has started fails) leaves the pool with the workers it has:
// the calls give their results, and unloading the library ends every one.
TEST(ThreadPool, AnAllocationFailingWhileWorkersStartLeavesFewerHelpers) {
    const int workers = machineThreads() - 1;
    if (workers < 2) GTEST_SKIP() << "fewer than two workers: no start follows another";
    const int before = zvtest::threadsOfThisProcess();
    for (int started : {1, workers - 1}) {
        SCOPED_TRACE(started);
        {
            Probe probe;
            ASSERT_NE(probe.run, nullptr) << dlerror();
            {
                zvtest::AllocationFailureAfterStarts fault(started);
                EXPECT_EQ(probe.run(), 1000);
                EXPECT_TRUE(fault.thrown());
            }
            EXPECT_EQ(zvtest::threadsOfThisProcess(), before + started);
            EXPECT_EQ(probe.run(), 1000);
        }
        EXPECT_EQ(zvtest::threadsOfThisProcess(), before);
    }
}

// A thread the system refuses while the pool is built leaves fewer helpers,
// never an abort: in a child, a fresh copy of the codec core (the probe
// library) builds its pool under an address-space cap that leaves room for
// about half of the workers' stacks (for none on two cores).
TEST(ThreadPool, RefusedThreadsLeaveFewerHelpers) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer run times end the process when a mapping is refused";
#endif
    rlimit stack{};
    getrlimit(RLIMIT_STACK, &stack);
    const int64_t stackBytes =
        stack.rlim_cur == RLIM_INFINITY || stack.rlim_cur == 0 ? int64_t{8} << 20 : int64_t(stack.rlim_cur);
    const int64_t room = stackBytes / 2 + stackBytes * ((machineThreads() - 1) / 2);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        void* library = dlopen(ZV_POOL_PROBE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        auto run = library ? reinterpret_cast<int (*)()>(dlsym(library, "zvPoolProbeRun")) : nullptr;
        if (!run) _exit(5);
        int64_t mappedKb = -1;
        if (FILE* f = std::fopen("/proc/self/status", "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, f))
                if (std::strncmp(line, "VmSize:", 7) == 0) mappedKb = std::atoll(line + 7);
            std::fclose(f);
        }
        if (mappedKb < 0) _exit(6);
        const rlimit cap{rlim_t(mappedKb * 1024 + room), rlim_t(mappedKb * 1024 + room)};
        if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(7);
        try {
            _exit(run() == 1000 ? 0 : 3);
        } catch (...) {
            _exit(4);
        }
    }
    EXPECT_EQ(childExit(child, 60), 0);
}

}  // namespace
}  // namespace zv::multires
