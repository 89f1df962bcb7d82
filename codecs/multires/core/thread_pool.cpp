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

namespace zv::multires {

namespace {

// One parallelFor: its pieces are taken by index until none is left.
struct Job {
    const std::function<void(int64_t, int64_t)>* body = nullptr;
    int64_t count = 0;
    int64_t pieces = 0;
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

class Pool {
public:
    explicit Pool(int workers) {
        threads_.reserve(workers);
        for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { serve(); });
    }
    ~Pool() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_) t.join();
    }

    void submit(Job& job) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            queue_.push_back(&job);
        }
        if (job.pieces == 1)
            wake_.notify_one();
        else
            wake_.notify_all();
    }

    // Takes the pieces no worker has taken yet, then waits for the others.
    void finish(Job& job) {
        const bool wasInside = insidePiece;
        insidePiece = true;
        job.work();
        insidePiece = wasInside;
        std::unique_lock<std::mutex> hold(lock_);
        // Workers that still hold the job finish their pieces; it leaves the queue when it has none left.
        queue_.erase(std::remove(queue_.begin(), queue_.end(), &job), queue_.end());
        finished_.wait(hold, [&] { return job.done.load() == job.pieces && users(job) == 0; });
    }

private:
    int users(const Job& job) const {
        int n = 0;
        for (const Job* j : busy_) n += j == &job;
        return n;
    }

    void serve() {
        insidePiece = true;
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            wake_.wait(hold, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            Job* job = queue_.front();
            if (job->next.load() >= job->pieces) {
                queue_.pop_front();
                continue;
            }
            busy_.push_back(job);
            hold.unlock();
            job->work();
            hold.lock();
            busy_.erase(std::find(busy_.begin(), busy_.end(), job));
            finished_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_, finished_;
    std::deque<Job*> queue_;
    std::vector<Job*> busy_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

Pool& pool() {
    // Built on first use; its destructor joins the threads when the library is unloaded.
    static Pool instance(machineThreads() - 1);
    return instance;
}

}  // namespace

int machineThreads() {
    static const int n = std::max(1u, std::thread::hardware_concurrency());
    return n;
}

void parallelFor(int64_t count, int threads, int64_t minPerPiece,
                 const std::function<void(int64_t, int64_t)>& body, int piecesPerThread) {
    if (count <= 0) return;
    if (threads <= 0) threads = machineThreads();
    threads = std::min(threads, machineThreads());
    minPerPiece = std::max<int64_t>(1, minPerPiece);
    const int64_t pieces = std::min<int64_t>(static_cast<int64_t>(threads) * std::max(1, piecesPerThread),
                                             count / minPerPiece);
    if (threads < 2 || pieces < 2 || insidePiece) {
        body(0, count);
        return;
    }
    Job job;
    job.body = &body;
    job.count = count;
    job.pieces = pieces;
    pool().submit(job);
    pool().finish(job);
    if (job.error) std::rethrow_exception(job.error);
}

struct AsyncTask::State {
    std::function<void()> task;
    std::function<void(int64_t, int64_t)> body;
    Job job;
    bool submitted = false;
    bool finished = false;
};

AsyncTask::AsyncTask(int threads, std::function<void()> task) : state_(std::make_unique<State>()) {
    state_->task = std::move(task);
    state_->body = [s = state_.get()](int64_t, int64_t) { s->task(); };
    state_->job.body = &state_->body;
    state_->job.count = 1;
    state_->job.pieces = 1;
    if (threads <= 0) threads = machineThreads();
    // Without a second thread the task runs when it is finished.
    if (std::min(threads, machineThreads()) >= 2 && !insidePiece) {
        pool().submit(state_->job);
        state_->submitted = true;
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
        pool().finish(state_->job);
    } else {
        state_->job.work();
    }
    if (state_->job.error) std::rethrow_exception(state_->job.error);
}

bool AsyncTask::done() const { return state_->job.done.load() == 1; }

}  // namespace zv::multires
