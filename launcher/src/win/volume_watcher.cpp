#include "volume_watcher.h"

#include <memory>

#include "core/run_rules.h"

namespace launcher {

namespace {

// How long a run waits for its watcher to notice the stop request.
constexpr DWORD kStopWaitMs = 10000;

struct WatchArgument {
    std::string folder;
    UniqueHandle process;  // the watcher's own duplicate
    UniqueHandle stop;     // the watcher's own duplicate
};

UniqueHandle Duplicate(HANDLE h) {
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return UniqueHandle();
    return UniqueHandle(copy);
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
    std::unique_ptr<WatchArgument> arg(static_cast<WatchArgument*>(argument));
    ChangeNotification change(FindFirstChangeNotificationA(arg->folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_DIR_NAME));
    const std::string root = VolumeRoot(arg->folder);
    for (;;) {
        HANDLE waitOn[2] = {arg->stop.get(), change.get()};
        DWORD count = change ? 2 : 1;
        DWORD r = WaitForMultipleObjects(count, waitOn, FALSE, 1000);
        if (r == WAIT_OBJECT_0) return 0;
        // A notification that cannot be re-armed would stay signalled: poll each second instead.
        if (r == WAIT_OBJECT_0 + 1 && !FindNextChangeNotification(change.get())) change.reset();
        if (!VolumePresent(root, arg->folder)) {
            change.reset();
            TerminateProcess(arg->process.get(), 0);
            ExitProcess(0);
        }
    }
}

VolumeWatcher::VolumeWatcher(const std::string& folder, HANDLE process) {
    stop_.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!stop_) return;
    auto arg = std::make_unique<WatchArgument>();
    arg->folder = folder;
    arg->process = Duplicate(process);
    arg->stop = Duplicate(stop_.get());
    if (!arg->process || !arg->stop) return;
    thread_.reset(CreateThread(nullptr, 0, WatchVolume, arg.get(), 0, nullptr));
    if (thread_) arg.release();  // the thread owns it now
}

VolumeWatcher::~VolumeWatcher() { Stop(); }

void VolumeWatcher::Stop() {
    if (!thread_) return;
    SetEvent(stop_.get());
    // The watcher owns its handles, so one that is slow to notice can be left behind safely.
    WaitForSingleObject(thread_.get(), kStopWaitMs);
    thread_.reset();
}

}  // namespace launcher
