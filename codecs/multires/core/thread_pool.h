// The codec's worker threads: one small pool for the whole library, created
// on first use, with at most one thread per core (the calling thread counts
// as one), joined when the library is unloaded. Calls made from several
// threads at once share it; each call waits only for its own work.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace zv::multires {

// The threads a call may use when it asks for 0 ("as many as the machine has").
int machineThreads();

// Runs body(begin, end) over [0, count) cut into at most `threads` pieces of
// at least minPerPiece items each (the last may be shorter), on the pool and
// the calling thread; returns when all pieces are done. threads <= 0 means
// machineThreads(); 1, a count below 2 x minPerPiece, or a call from inside
// a piece runs everything on the calling thread. The pieces are the same for
// a given count, threads and minPerPiece, whichever thread runs them. An
// exception thrown by a piece is rethrown here after the others have ended.
// piecesPerThread above 1 cuts finer, so that uneven pieces even out.
void parallelFor(int64_t count, int threads, int64_t minPerPiece,
                 const std::function<void(int64_t begin, int64_t end)>& body, int piecesPerThread = 1);

// One task handed to the pool to run while the caller goes on. finish()
// returns when it has ended (running it on the calling thread if no worker
// has taken it yet) and rethrows what it threw; the destructor finishes it
// too. threads as above: below 2, or inside a piece, it runs in finish().
class AsyncTask {
public:
    AsyncTask(int threads, std::function<void()> task);
    ~AsyncTask();
    AsyncTask(const AsyncTask&) = delete;
    AsyncTask& operator=(const AsyncTask&) = delete;

    void finish();
    // Whether it has run to its end (finish() would not wait).
    bool done() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace zv::multires
