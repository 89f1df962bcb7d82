#include "heap_choice.h"

#include <algorithm>
#include <cstdint>

#include "text_format.h"

namespace launcher {

namespace {

unsigned long long U(uint64_t v) { return static_cast<unsigned long long>(v); }

}  // namespace

uint64_t ParseHeapSize(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\v' ||
                               text[i] == '\f' || text[i] == '\r'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // The magnitude saturates at 2^31, the largest a negative value can hold.
    const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
    int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        magnitude = std::min<int64_t>(magnitude * 10 + (text[i] - '0'), limit);
    const int32_t value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return static_cast<uint32_t>(value);
}

HeapChoice ChooseHeap(const MemoryFigures& memory, const LauncherConfig& config, const TryReserve& tryReserve) {
    HeapChoice choice;
    if (!config.automx) return choice;
    if (config.debug) {
        choice.log.push_back(Format("There are %llu total %sbytes of physical memory. (%llu %sbytes free)\n",
                                    U(memory.totalPhysical / 1024), "K", U(memory.availablePhysical / 1024), "K"));
        choice.log.push_back(Format("There are %llu total %sbytes of virtual memory. (%llu %sbytes available)\n",
                                    U(memory.totalVirtual / 1024), "K", U(memory.availableVirtual / 1024), "K"));
    }
    const uint64_t min = ParseHeapSize(config.automxMin);
    const uint64_t max = ParseHeapSize(config.automxMax);
    const uint64_t reserved = ParseHeapSize(config.automxReserved);

    uint64_t size = memory.totalPhysical > reserved ? memory.totalPhysical - reserved : 0;
    size = std::min({size, max, memory.availableVirtual});
    if (size < min) {
        choice.log.push_back("-mx is at its lower value");
        size = min;
    }
    choice.log.push_back(Format("Computed -mx=%llu", U(size)));
    while (size > min) {
        choice.log.push_back(Format("Try to allocate memory :%llu", U(size + kHeapTrialMargin)));
        if (tryReserve(size + kHeapTrialMargin)) break;
        size = size - min > kHeapTrialStep ? size - kHeapTrialStep : min;
        choice.log.push_back(Format("Failed to allocate memory, try with a lower mx value:%llu", U(size)));
    }
    if (size > 0) choice.option = Format("-mx%llu", U(size));
    choice.log.push_back(
        Format("ComputeMx(): physical memory %llu bytes, available virtual space %llu bytes, "
               "automx.min %llu, automx.max %llu, automx.reserved %llu: %s",
               U(memory.totalPhysical), U(memory.availableVirtual), U(min), U(max), U(reserved),
               size > 0 ? choice.option.c_str() : "no heap option (the heap would be 0 bytes)"));
    return choice;
}

}  // namespace launcher
