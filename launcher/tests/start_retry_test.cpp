#include <gtest/gtest.h>

#include <string>

#include "core/start_retry.h"

using namespace launcher;

// Only a start that was lost before the program ran is made again, at most
// kStartAttempts starts in all, each loss logged, the last one as given up.
TEST(StartRetry, FailedStartTable) {
    struct Case {
        uint32_t error;
        int attempt;
        bool again;
        uint32_t pauseMs;
        const char* entry;
    };
    const Case cases[] = {
        {kErrorInternalError, 1, true, 50,
         "StartProcess(): the start of [C:\\jre\\java.exe] was lost before it ran (error 1359, attempt 1 of 5); it is "
         "made again in 50 ms"},
        {kErrorInternalError, 4, true, 200,
         "StartProcess(): the start of [C:\\jre\\java.exe] was lost before it ran (error 1359, attempt 4 of 5); it is "
         "made again in 200 ms"},
        {kErrorInternalError, 5, false, 0,
         "StartProcess(): the start of [C:\\jre\\java.exe] was lost before it ran (error 1359, attempt 5 of 5); it is "
         "not made again"},
        {2, 1, false, 0, ""},    // the file is missing: reported at once
        {5, 1, false, 0, ""},    // access denied
        {193, 1, false, 0, ""},  // not a program
        {0, 1, false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.error) + " at attempt " + std::to_string(c.attempt));
        const FailedStart next = JudgeFailedStart("C:\\jre\\java.exe", c.error, c.attempt);
        EXPECT_EQ(c.again, next.again);
        EXPECT_EQ(c.pauseMs, next.pauseMs);
        EXPECT_EQ(c.entry, next.entry);
    }
}

// A start that is lost every time, as the caller's loop runs it: five starts,
// five entries, the pauses between them, then the failure.
TEST(StartRetry, StartLostEveryTime) {
    int starts = 0, entries = 0;
    uint32_t paused = 0;
    for (int attempt = 1;; ++attempt) {
        ++starts;
        const FailedStart next = JudgeFailedStart("cmd /c pre.bat", kErrorInternalError, attempt);
        if (!next.entry.empty()) ++entries;
        if (!next.again) break;
        paused += next.pauseMs;
        ASSERT_LT(starts, 100) << "never gives up";
    }
    EXPECT_EQ(5, starts);
    EXPECT_EQ(starts, entries);
    EXPECT_EQ(50u + 100 + 150 + 200, paused);
}
