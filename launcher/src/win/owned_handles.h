// Owners of the Win32 resources the launcher opens: kernel handles and
// registry keys (sockets and Winsock: socket_owners.h). Each closes what it holds when it
// goes out of scope, on every path.
#pragma once

#include <windows.h>

#include <utility>

namespace launcher {

// A resource value with its "nothing held" value and its close function.
template <typename T, typename Traits>
class Owned {
public:
    Owned() = default;
    explicit Owned(T value) : value_(value) {}
    ~Owned() { reset(); }
    Owned(Owned&& o) noexcept : value_(o.release()) {}
    Owned& operator=(Owned&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;

    T get() const { return value_; }
    explicit operator bool() const { return Traits::Valid(value_); }
    // For functions that write the resource into an out-parameter.
    T* receive() {
        reset();
        return &value_;
    }
    T release() { return std::exchange(value_, Traits::None()); }
    void reset(T value = Traits::None()) {
        if (Traits::Valid(value_)) Traits::Close(value_);
        value_ = value;
    }

private:
    T value_ = Traits::None();
};

// Handles whose failure value is null (threads, processes, events).
struct HandleTraits {
    static HANDLE None() { return nullptr; }
    static bool Valid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { CloseHandle(h); }
};
using UniqueHandle = Owned<HANDLE, HandleTraits>;

// Change notifications, closed with their own function.
struct ChangeNotificationTraits {
    static HANDLE None() { return INVALID_HANDLE_VALUE; }
    static bool Valid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { FindCloseChangeNotification(h); }
};
using ChangeNotification = Owned<HANDLE, ChangeNotificationTraits>;

struct RegKeyTraits {
    static HKEY None() { return nullptr; }
    static bool Valid(HKEY k) { return k != nullptr; }
    static void Close(HKEY k) { RegCloseKey(k); }
};
using RegKey = Owned<HKEY, RegKeyTraits>;

// A process and its main thread, as CreateProcess returns them.
struct ChildProcess {
    UniqueHandle process;
    UniqueHandle thread;

    // Takes over the handles of a successful CreateProcess.
    void adopt(const PROCESS_INFORMATION& info) {
        process.reset(info.hProcess);
        thread.reset(info.hThread);
    }
};

}  // namespace launcher
