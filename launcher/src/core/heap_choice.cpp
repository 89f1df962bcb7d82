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
    uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(text[i] - '0'), INT32_MAX);
    return negative ? 0 : value;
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
    choice.log.push_back(Format("ComputeMx(): physical memory %llu bytes, available virtual space %llu bytes, "
                                "automx.min %llu, automx.max %llu, automx.reserved %llu: %s",
                                U(memory.totalPhysical), U(memory.availableVirtual), U(min), U(max), U(reserved),
                                size > 0 ? choice.option.c_str() : "no heap option (the heap would be 0 bytes)"));
    return choice;
}

}  // namespace launcher
