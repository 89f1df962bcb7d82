// The codec's worker threads: one small pool for the whole library, created
// on first use, with at most one thread per processor the process may use
// (the calling thread counts as one), joined when the library is unloaded.
// Calls made from several threads at once share it without taking more
// threads than those processors: a loop takes only workers that are idle
// and that fit beside the calls already running, and when there are none it
// runs on its caller's thread at once, never waiting behind another call's
// work.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace zv::multires {

// The threads a call may use when it asks for 0 ("as many as the machine
// has"): the processors the calling thread may run on (its CPU affinity, as
// a host's taskset or a container's CPU set narrows it), asked anew each time.
int machineThreads();

// The threads a call that asked for `asked` uses: 0 (or less) means
// machineThreads(), and more than that count as that many. A codec call
// resolves its count once, at its start; everything below takes the result.
int resolveThreads(int asked);

// The pieces parallelFor cuts count items into: at most threads x
// piecesPerThread, each of at least minPerPiece items (threads is a
// resolved count; more than machineThreads() count as that many). Below 2
// the loop runs on its caller's thread.
int64_t plannedPieces(int64_t count, int threads, int64_t minPerPiece, int piecesPerThread = 1);

// How many of `wanted` helpers a loop may take: no more than the idle
// workers, and no more than leave the running threads (callers inside the
// codec plus working workers) within the machine's count.
int helpersAllowed(int wanted, int idleWorkers, int runningThreads, int machine);

// Runs body(begin, end) over [0, count) cut into plannedPieces(...) pieces,
// on the calling thread and the pool's idle workers; returns when all pieces
// are done. The calling thread takes pieces too, so when no worker is free
// it runs them all itself. threads as plannedPieces takes it: 1 (or less)
// thread, fewer than 2 pieces, a call from a forked child, or a call from
// inside a piece runs everything on the calling thread. An exception thrown
// by a piece is rethrown here after the others have ended.
void parallelFor(int64_t count, int threads, int64_t minPerPiece,
                 const std::function<void(int64_t begin, int64_t end)>& body, int piecesPerThread = 1);

// Held by a codec call for its length: the pool counts the callers at work,
// so that calls running at once share the cores instead of oversubscribing
// them. Nested holds on one thread count once.
class PoolCall {
public:
    PoolCall();
    ~PoolCall();
    PoolCall(const PoolCall&) = delete;
    PoolCall& operator=(const PoolCall&) = delete;
};

// One task handed to the pool to run while the caller goes on. finish()
// returns when it has ended (running it on the calling thread if no worker
// has taken it yet) and rethrows what it threw; the destructor finishes it
// too. threads as plannedPieces takes it: below 2, inside a piece, in a
// forked child, or with no worker free, it runs in finish().
class AsyncTask {
public:
    AsyncTask(int threads, std::function<void()> task);
    ~AsyncTask();
    AsyncTask(const AsyncTask&) = delete;
    AsyncTask& operator=(const AsyncTask&) = delete;

    void finish();
    // Whether it has run to its end (finish() would not wait).
    bool done() const;
    // Whether a worker may take it; if not, it runs only in finish().
    bool queued() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace zv::multires
