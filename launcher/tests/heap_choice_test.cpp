#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "core/heap_choice.h"

using namespace launcher;

namespace {

constexpr uint64_t GB = 1024ull * 1024 * 1024;
constexpr int kAlwaysFails = 1 << 30;

struct HeapCase {
    const char* name;
    uint64_t totalPhysical, availableVirtual;
    const char *min, *max, *reserved;
    int failingTrials;             // trials that fail before one succeeds
    std::string option;            // expected heap option
    std::vector<uint64_t> trials;  // expected sizes tried (heap + margin), in order
    const char* firstEntry;        // expected first log entry
};

}  // namespace

TEST(HeapChoice, Table) {
    const HeapCase cases[] = {
        {"limited by max, first trial fails",
         2147483647,
         2000000000,
         "268435456",
         "1073741824",
         "536870912",
         1,
         "-mx1072717824",
         {1223741824, 1222717824},
         "Computed -mx=1073741824"},
        {"limited by physical memory less reserved",
         1 * GB,
         4 * GB,
         "1000",
         "2000000000",
         "24000000",
         0,
         "-mx1049741824",
         {1199741824},
         "Computed -mx=1049741824"},
        {"limited by the free address space",
         16 * GB,
         1500000000,
         "1000",
         "2000000000",
         "0",
         0,
         "-mx1500000000",
         {1650000000},
         "Computed -mx=1500000000"},
        {"below min: min, no trial",
         512 * 1024 * 1024,
         4 * GB,
         "400000000",
         "1073741824",
         "200000000",
         0,
         "-mx400000000",
         {},
         "-mx is at its lower value"},
        {"reserved above physical memory does not wrap",
         1 * GB,
         4 * GB,
         "64000000",
         "1073741824",
         "2000000000",
         0,
         "-mx64000000",
         {},
         "-mx is at its lower value"},
        {"trials stop at min",
         4 * GB,
         4 * GB,
         "100000000",
         "101536000",
         "0",
         kAlwaysFails,
         "-mx100000000",
         {251536000, 250512000},
         "Computed -mx=101536000"},
        {"more than 4 GB of memory, max saturated",
         24 * GB,
         128 * 1024 * GB,
         "0",
         "99999999999",
         "0",
         0,
         "-mx2147483647",
         {2297483647},
         "Computed -mx=2147483647"},
        // A size is a signed 32-bit number used as an unsigned one: -1 is 4294967295, no cap.
        {"max -1: no cap, the free address space limits",
         3 * GB,
         2000000000,
         "64000000",
         "-1",
         "0",
         0,
         "-mx2000000000",
         {2150000000},
         "Computed -mx=2000000000"},
        {"max -1 with more than 4 GB free: the trial does not wrap",
         24 * GB,
         128 * 1024 * GB,
         "0",
         "-1",
         "0",
         0,
         "-mx4294967295",
         {4444967295},
         "Computed -mx=4294967295"},
        {"a negative max below the 32-bit range: 2^31",
         16 * GB,
         4 * GB,
         "0",
         "-99999999999",
         "0",
         0,
         "-mx2147483648",
         {2297483648},
         "Computed -mx=2147483648"},
        {"no max and no min: no option rather than -mx0", 4 * GB, 4 * GB, "", "", "", 0, "", {}, "Computed -mx=0"},
        {"trials down to a min of 0 pass no option",
         4 * GB,
         4 * GB,
         " +0",
         "500000",
         "0",
         kAlwaysFails,
         "",
         {150500000},
         "Computed -mx=500000"},
    };
    for (const HeapCase& c : cases) {
        SCOPED_TRACE(c.name);
        LauncherConfig config;
        config.automx = true;
        config.automxMin = c.min;
        config.automxMax = c.max;
        config.automxReserved = c.reserved;
        MemoryFigures memory;
        memory.totalPhysical = c.totalPhysical;
        memory.availablePhysical = c.totalPhysical / 2;
        memory.totalVirtual = c.availableVirtual + 4096;
        memory.availableVirtual = c.availableVirtual;
        std::vector<uint64_t> trials;
        HeapChoice choice = ChooseHeap(memory, config, [&](uint64_t bytes) {
            trials.push_back(bytes);
            return static_cast<int>(trials.size()) > c.failingTrials;
        });
        EXPECT_EQ(c.option, choice.option);
        EXPECT_EQ(c.trials, trials);
        ASSERT_FALSE(choice.log.empty());
        EXPECT_EQ(c.firstEntry, choice.log.front());
        // The last entry states the inputs and the outcome.
        EXPECT_NE(std::string::npos, choice.log.back().find("ComputeMx(): physical memory ")) << choice.log.back();
        EXPECT_NE(std::string::npos,
                  choice.log.back().find(c.option.empty() ? std::string("no heap option") : ": " + c.option));
    }
}

TEST(HeapChoice, TrialEntriesAndDebugFigures) {
    LauncherConfig config;
    config.automx = true;
    config.debug = true;
    config.automxMin = "268435456";
    config.automxMax = "1073741824";
    config.automxReserved = "536870912";
    MemoryFigures memory{2147483647, 1048576000, 4 * GB, 2000000000};
    int calls = 0;
    HeapChoice choice = ChooseHeap(memory, config, [&](uint64_t) { return ++calls > 1; });
    const std::vector<std::string> expected = {
        "There are 2097151 total Kbytes of physical memory. (1024000 Kbytes free)\n",
        "There are 4194304 total Kbytes of virtual memory. (1953125 Kbytes available)\n",
        "Computed -mx=1073741824",
        "Try to allocate memory :1223741824",
        "Failed to allocate memory, try with a lower mx value:1072717824",
        "Try to allocate memory :1222717824",
    };
    ASSERT_EQ(expected.size() + 1, choice.log.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), choice.log.begin()));
}

TEST(HeapChoice, OffMeansNoOptionAndNoEntry) {
    LauncherConfig config;
    config.automxMax = "1073741824";
    HeapChoice choice = ChooseHeap(MemoryFigures{8 * GB, 4 * GB, 4 * GB, 4 * GB}, config, [](uint64_t) {
        ADD_FAILURE() << "no trial when automx is off";
        return true;
    });
    EXPECT_TRUE(choice.option.empty());
    EXPECT_TRUE(choice.log.empty());
}

TEST(HeapChoice, SizeParsing) {
    const std::pair<const char*, uint64_t> cases[] = {
        {"268435456", 268435456},
        {"  42abc", 42},
        {"+7", 7},
        {"", 0},
        {"abc", 0},
        {"2147483648", 2147483647},
        {"-5", 4294967291},
        {"\t 1e9", 1},
        {"-1", 4294967295},
        {"-2147483648", 2147483648},
        {"-99999999999", 2147483648},
        {"-0", 0},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(value, ParseHeapSize(text)) << text;
}
