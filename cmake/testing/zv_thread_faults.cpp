// The stand-ins for pthread_create and operator new behind zv_thread_faults.h.
// Unarmed, each passes the call to the definition it replaces (the next one
// in the search order: the C library's or a sanitizer's, the C++ library's
// or a sanitizer's), so that memory is always freed by the allocator that
// gave it.
#include "zv_thread_faults.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

using CreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
using NewFn = void* (*)(std::size_t);

template <class Fn>
Fn next(const char* name) {
    Fn fn = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
    if (!fn) std::abort();
    return fn;
}

// The hold: armed by one thread for the next start on any other.
std::atomic<bool> holdArmed{false}, holding{false}, holdReleased{false};
std::atomic<pthread_t> holdOwner{};

// The allocation failure, for the thread that armed it: starts still to
// come before it, then whether the next allocation fails.
thread_local int startsBeforeFailure = -1;
thread_local bool failNextAllocation = false;
std::atomic<bool> failureThrown{false};

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) noexcept {
    static const CreateFn real = next<CreateFn>("pthread_create");
    if (holdArmed.load() && !pthread_equal(pthread_self(), holdOwner.load()) && holdArmed.exchange(false)) {
        holding = true;
        while (!holdReleased.load()) usleep(1000);
    }
    const int result = real(thread, attr, start, arg);
    if (result == 0 && startsBeforeFailure > 0 && --startsBeforeFailure == 0) failNextAllocation = true;
    return result;
}

void* operator new(std::size_t size) {
    static const NewFn real = next<NewFn>("_Znwm");
    if (failNextAllocation) {
        failNextAllocation = false;
        failureThrown = true;
        throw std::bad_alloc();
    }
    return real(size);
}

namespace zvtest {

ThreadStartHold::ThreadStartHold() {
    holding = false;
    holdReleased = false;
    holdOwner = pthread_self();
    holdArmed = true;
}

ThreadStartHold::~ThreadStartHold() { release(); }

bool ThreadStartHold::waitHeld(int seconds) const {
    for (int waited = 0; waited < seconds * 1000 && !holding.load(); ++waited) usleep(1000);
    return holding.load();
}

void ThreadStartHold::release() {
    holdArmed = false;
    holdReleased = true;
}

AllocationFailureAfterStarts::AllocationFailureAfterStarts(int starts) {
    failureThrown = false;
    failNextAllocation = false;
    startsBeforeFailure = starts;
}

AllocationFailureAfterStarts::~AllocationFailureAfterStarts() {
    startsBeforeFailure = -1;
    failNextAllocation = false;
}

bool AllocationFailureAfterStarts::thrown() const { return failureThrown.load(); }

}  // namespace zvtest
