#include "core/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sched.h>
#include <unistd.h>

namespace zv::multires {

namespace {

// One parallelFor: its pieces are taken by index until none is left.
struct Job {
    const std::function<void(int64_t, int64_t)>* body = nullptr;
    int64_t count = 0;
    int64_t pieces = 0;
    int claimed = 0;  // helpers reserved for it
    int joined = 0;   // of those, the workers that took it
    std::atomic<int64_t> next{0};
    std::atomic<int64_t> done{0};
    std::mutex errorLock;
    std::exception_ptr error;

    // Runs pieces until there are none left; true when this call finished the last one.
    bool work() {
        bool last = false;
        for (;;) {
            const int64_t p = next.fetch_add(1);
            if (p >= pieces) return last;
            const int64_t begin = count * p / pieces;
            const int64_t end = count * (p + 1) / pieces;
            try {
                (*body)(begin, end);
            } catch (...) {
                std::lock_guard<std::mutex> hold(errorLock);
                if (!error) error = std::current_exception();
            }
            last = done.fetch_add(1) + 1 == pieces;
        }
    }
};

thread_local bool insidePiece = false;
// Codec calls at work (PoolCall), and how deep this thread is inside one.
std::atomic<int> callersAtWork{0};
thread_local int callDepth = 0;

// A job is shared by its caller and the workers that took it: a worker that
// comes late finds no piece left and lets go, and the caller waits only for
// the pieces, never for a worker that has nothing to do.
// (Made with new, not make_shared: make_shared's type tag is a unique symbol,
// and one of those keeps the library from ever being unloaded.)
using JobRef = std::shared_ptr<Job>;

class Pool {
public:
    // Starts up to `workers` threads. A thread the system refuses (a limit
    // on threads or on address space), or memory running out while one is
    // made, ends the starting: the pool goes on with the threads it has,
    // and with none every loop runs on its caller.
    explicit Pool(int workers) {
        try {
            threads_.reserve(std::max(workers, 0));
            for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { serve(); });
        } catch (...) {
            // A failed emplace_back leaves the vector as it was: it holds
            // exactly the threads that run.
        }
        // No job exists before the pool does, so the workers started so far
        // read neither count yet.
        workers_ = static_cast<int>(threads_.size());
        idle_ = workers_;
    }
    ~Pool() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_) t.join();
    }

    // Queues the job for up to `wanted` idle workers that fit beside the
    // threads already running; returns how many it reserved (0: not queued).
    int submit(const JobRef& job, int wanted) {
        // Calls that run at once mostly find the machine full: they learn it without the lock.
        if (idle_.load(std::memory_order_relaxed) == 0 || callersAtWork.load() >= machineThreads()) return 0;
        int helpers = 0;
        {
            std::lock_guard<std::mutex> hold(lock_);
            // A thread outside any codec call (a test, the benchmark's stages) counts itself.
            const int running = callersAtWork.load() + (callDepth == 0 ? 1 : 0) + (workers_ - idle_.load());
            helpers = helpersAllowed(wanted, idle_.load(), running, machineThreads());
            if (helpers <= 0) return 0;
            idle_ -= helpers;
            job->claimed = helpers;
            job->joined = 0;
            queue_.push_back(job);
        }
        // All at once: waking them one after another (each woken worker
        // waking the next) made large loops wait for the last helper.
        if (helpers == 1)
            wake_.notify_one();
        else
            wake_.notify_all();
        return helpers;
    }

    // Takes the pieces no worker has taken yet, then waits until the pieces
    // workers took have ended; reserved workers that never came are returned.
    void finish(const JobRef& job) {
        const bool wasInside = insidePiece;
        insidePiece = true;
        job->work();
        insidePiece = wasInside;
        std::unique_lock<std::mutex> hold(lock_);
        const auto queued = std::find(queue_.begin(), queue_.end(), job);
        if (queued != queue_.end()) {
            idle_ += job->claimed - job->joined;
            queue_.erase(queued);
        }
        finished_.wait(hold, [&] { return job->done.load() == job->pieces; });
    }

private:
    void serve() {
        insidePiece = true;
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            wake_.wait(hold, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            // Every queued job still has a reserved place: this worker takes
            // one (the workers are alike, so which one comes does not matter).
            JobRef job = queue_.front();
            if (++job->joined == job->claimed) queue_.pop_front();
            hold.unlock();
            const bool last = job->work();
            job.reset();
            hold.lock();
            ++idle_;
            if (last) finished_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_, finished_;
    std::deque<JobRef> queue_;
    int workers_ = 0;
    std::atomic<int> idle_{0};  // workers neither working nor reserved; changed under the lock
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// The pool and the process that built it. A child made by fork() has none
// of the parent's threads, and the pool's lock or conditions may have been
// held by them at the fork: the child never touches that pool (its loops run
// on their callers) and leaves it alone at exit instead of joining threads
// it does not have.
class PoolOwner {
public:
    PoolOwner() : owner_(getpid()), pool_(new Pool(machineThreads() - 1)) {}
    ~PoolOwner() {
        if (getpid() != owner_) static_cast<void>(pool_.release());
    }
    PoolOwner(const PoolOwner&) = delete;
    PoolOwner& operator=(const PoolOwner&) = delete;

    Pool* get() const { return pool_.get(); }

private:
    const pid_t owner_;
    std::unique_ptr<Pool> pool_;
};

// The process that built the pool or began to (0: none yet). It is claimed
// before the pool's static is touched: a child forked while another thread
// was inside the static's construction would otherwise wait on its guard
// for ever, since the thread that holds it does not exist in the child.
std::atomic<pid_t> poolProcess{0};

// Built on first use; its destructor joins the threads when the library is
// unloaded. Null in a child forked after the pool was begun, and for a call
// that finds no memory to build it (the next call tries again).
Pool* pool() {
    const pid_t self = getpid();
    pid_t builder = poolProcess.load();
    if (builder == 0 && poolProcess.compare_exchange_strong(builder, self)) builder = self;
    if (builder != self) return nullptr;
    try {
        static PoolOwner instance;
        return instance.get();
    } catch (...) {
        return nullptr;
    }
}

// A resolved count, capped at the machine's.
int cappedThreads(int threads) { return std::max(1, std::min(threads, machineThreads())); }

}  // namespace

int machineThreads() {
    // Asked at every call: a host may narrow the set while the library is loaded.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int n = CPU_COUNT(&allowed);
        if (n > 0) return n;
    }
    // A machine with more processors than a cpu_set_t holds.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int resolveThreads(int asked) { return asked <= 0 ? machineThreads() : std::min(asked, machineThreads()); }

int64_t plannedPieces(int64_t count, int threads, int64_t minPerPiece, int piecesPerThread) {
    if (count <= 0) return 0;
    threads = cappedThreads(threads);
    return std::min<int64_t>(static_cast<int64_t>(threads) * std::max(1, piecesPerThread),
                             count / std::max<int64_t>(1, minPerPiece));
}

int helpersAllowed(int wanted, int idleWorkers, int runningThreads, int machine) {
    return std::max(0, std::min({wanted, idleWorkers, machine - runningThreads}));
}

void parallelFor(int64_t count, int threads, int64_t minPerPiece, const std::function<void(int64_t, int64_t)>& body,
                 int piecesPerThread) {
    if (count <= 0) return;
    threads = cappedThreads(threads);
    const int64_t pieces = plannedPieces(count, threads, minPerPiece, piecesPerThread);
    if (threads < 2 || pieces < 2 || insidePiece) {
        body(0, count);
        return;
    }
    const JobRef job(new Job);
    job->body = &body;
    job->count = count;
    job->pieces = pieces;
    // No helper free (or no pool: a forked child): the pieces would all be
    // run here anyway, so run them as one.
    Pool* const workers = pool();
    if (!workers || workers->submit(job, static_cast<int>(std::min<int64_t>(threads - 1, pieces - 1))) == 0) {
        body(0, count);
        return;
    }
    workers->finish(job);
    if (job->error) std::rethrow_exception(job->error);
}

PoolCall::PoolCall() {
    if (callDepth++ == 0) ++callersAtWork;
}

PoolCall::~PoolCall() {
    if (--callDepth == 0) --callersAtWork;
}

struct AsyncTask::State {
    std::function<void()> task;
    std::function<void(int64_t, int64_t)> body;
    JobRef job{new Job};
    Pool* pool = nullptr;  // the pool it was submitted to
    bool submitted = false;
    bool finished = false;
};

AsyncTask::AsyncTask(int threads, std::function<void()> task) : state_(std::make_unique<State>()) {
    state_->task = std::move(task);
    state_->body = [s = state_.get()](int64_t, int64_t) { s->task(); };
    state_->job->body = &state_->body;
    state_->job->count = 1;
    state_->job->pieces = 1;
    // Without a second thread, or with no worker free, the task runs when it is finished.
    if (cappedThreads(threads) >= 2 && !insidePiece) {
        state_->pool = pool();
        state_->submitted = state_->pool && state_->pool->submit(state_->job, 1) > 0;
    }
}

AsyncTask::~AsyncTask() {
    if (!state_->finished) {
        try {
            finish();
        } catch (...) {
        }
    }
}

void AsyncTask::finish() {
    if (state_->finished) return;
    state_->finished = true;
    if (state_->submitted) {
        state_->pool->finish(state_->job);
    } else {
        state_->job->work();
    }
    if (state_->job->error) std::rethrow_exception(state_->job->error);
}

bool AsyncTask::done() const { return state_->job->done.load() == 1; }

bool AsyncTask::queued() const { return state_->submitted; }

}  // namespace zv::multires
