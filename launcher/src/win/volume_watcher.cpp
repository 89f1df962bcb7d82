#include "volume_watcher.h"

#include "core/run_rules.h"

namespace launcher {

namespace {

// How long a run waits for its watcher to notice the stop request.
constexpr DWORD kStopWaitMs = 10000;

struct WatchArgument {
    std::string folder;
    HANDLE process;  // the watcher's own duplicate
    HANDLE stop;     // the watcher's own duplicate
};

HANDLE Duplicate(HANDLE h) {
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

bool VolumePresent(const std::string& root, const std::string& folder) {
    if (root.empty()) return GetFileAttributesA(folder.c_str()) != INVALID_FILE_ATTRIBUTES;
    char volumeName[MAX_PATH + 1];
    char fileSystem[MAX_PATH + 1];
    return GetVolumeInformationA(root.c_str(), volumeName, sizeof volumeName, nullptr, nullptr, nullptr, fileSystem,
                                 sizeof fileSystem) != 0;
}

}  // namespace

DWORD WINAPI WatchVolume(LPVOID argument) {
    WatchArgument* arg = static_cast<WatchArgument*>(argument);
    HANDLE change = FindFirstChangeNotificationA(arg->folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_DIR_NAME);
    const std::string root = VolumeRoot(arg->folder);
    for (;;) {
        HANDLE waitOn[2] = {arg->stop, change};
        DWORD count = change == INVALID_HANDLE_VALUE ? 1 : 2;
        DWORD r = WaitForMultipleObjects(count, waitOn, FALSE, 1000);
        if (r == WAIT_OBJECT_0) break;
        if (r == WAIT_OBJECT_0 + 1 && !FindNextChangeNotification(change)) {
            // A notification that cannot be re-armed would stay signalled: poll each second instead.
            FindCloseChangeNotification(change);
            change = INVALID_HANDLE_VALUE;
        }
        if (!VolumePresent(root, arg->folder)) {
            if (change != INVALID_HANDLE_VALUE) FindCloseChangeNotification(change);
            TerminateProcess(arg->process, 0);
            ExitProcess(0);
        }
    }
    if (change != INVALID_HANDLE_VALUE) FindCloseChangeNotification(change);
    CloseHandle(arg->process);
    CloseHandle(arg->stop);
    delete arg;
    return 0;
}

VolumeWatcher::VolumeWatcher(const std::string& folder, HANDLE process) {
    stop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!stop_) return;
    WatchArgument* arg = new WatchArgument{folder, Duplicate(process), Duplicate(stop_)};
    if (arg->process && arg->stop) thread_ = CreateThread(nullptr, 0, WatchVolume, arg, 0, nullptr);
    if (!thread_) {
        if (arg->process) CloseHandle(arg->process);
        if (arg->stop) CloseHandle(arg->stop);
        delete arg;
    }
}

VolumeWatcher::~VolumeWatcher() {
    Stop();
    if (stop_) CloseHandle(stop_);
}

void VolumeWatcher::Stop() {
    if (!thread_) return;
    SetEvent(stop_);
    // The watcher owns its handles, so one that is slow to notice can be left behind safely.
    WaitForSingleObject(thread_, kStopWaitMs);
    CloseHandle(thread_);
    thread_ = nullptr;
}

}  // namespace launcher
