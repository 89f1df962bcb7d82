// Ends the application and the launcher when the volume that holds the
// launcher's folder disappears (a removable drive pulled out).
#pragma once

#include <windows.h>

#include <string>

#include "owned_handles.h"

namespace launcher {

// One watcher per run. The watcher thread holds its own copies of the process
// handle and of the stop event, so it never touches a handle the run has
// closed; Stop() ends it when the run is over.
class VolumeWatcher {
public:
    VolumeWatcher(const std::string& folder, HANDLE process);
    ~VolumeWatcher();
    VolumeWatcher(const VolumeWatcher&) = delete;
    VolumeWatcher& operator=(const VolumeWatcher&) = delete;

    void Stop();

private:
    UniqueHandle thread_;
    UniqueHandle stop_;
};

// The watcher thread's body; its argument is a WatchArgument it owns.
DWORD WINAPI WatchVolume(LPVOID argument);

}  // namespace launcher
