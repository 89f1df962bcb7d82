#include "heap_size.h"

#include <windows.h>

#include <cstdint>

#include "core/heap_choice.h"
#include "log_file.h"

namespace launcher {

namespace {

// The heap must be one contiguous range of the address space: reserving it
// (without committing memory) tests exactly that.
bool TryReserveAddressSpace(uint64_t bytes) {
    if (bytes > SIZE_MAX) return false;
    void* block = VirtualAlloc(nullptr, static_cast<SIZE_T>(bytes), MEM_RESERVE, PAGE_NOACCESS);
    if (!block) return false;
    VirtualFree(block, 0, MEM_RELEASE);
    return true;
}

}  // namespace

void ComputeMx(std::string& out, const LauncherConfig& config) {
    out.clear();
    if (!config.automx) return;
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof status;
    MemoryFigures memory;
    if (GlobalMemoryStatusEx(&status)) {
        memory.totalPhysical = status.ullTotalPhys;
        memory.availablePhysical = status.ullAvailPhys;
        memory.totalVirtual = status.ullTotalVirtual;
        memory.availableVirtual = status.ullAvailVirtual;
    }
    HeapChoice choice = ChooseHeap(memory, config, TryReserveAddressSpace);
    for (const std::string& entry : choice.log) LogMessage("%s", entry.c_str());
    out = choice.option;
}

}  // namespace launcher
