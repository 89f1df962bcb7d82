#include <gtest/gtest.h>

#include <climits>

#include "core/run_rules.h"

using namespace launcher;

TEST(RunRules, LoopGoesOnBelow8000Unsigned) {
    struct Case {
        bool loop;
        int result;
        bool next;
    };
    const Case cases[] = {
        {false, 0, false},   {true, 0, true},   {true, 7999, true},     {true, 8000, false},
        {true, 8001, false}, {true, -1, false}, {true, INT_MIN, false}, {true, INT_MAX, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        EXPECT_EQ(c.next, ContinueLoop(c.loop, c.result));
    }
}

TEST(RunRules, BootFailureOnlyInLoopModeAndUnderFiveSeconds) {
    EXPECT_TRUE(IsBootFailure(true, 100, 104));
    EXPECT_FALSE(IsBootFailure(true, 100, 105));
    EXPECT_TRUE(IsBootFailure(true, 100, 90));  // the clock went back
    EXPECT_FALSE(IsBootFailure(false, 100, 101));
}

TEST(RunRules, VolumeRootOfTheWatchedFolder) {
    EXPECT_EQ("E:\\", VolumeRoot("E:\\Apps\\Viewer\\"));
    EXPECT_EQ("E:\\", VolumeRoot("E:\\"));
    EXPECT_EQ("", VolumeRoot("E:"));
    EXPECT_EQ("", VolumeRoot("E:/Apps/"));
    EXPECT_EQ("", VolumeRoot("\\\\server\\share\\app\\"));
}
