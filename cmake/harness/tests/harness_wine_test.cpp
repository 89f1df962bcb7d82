#include <gtest/gtest.h>
#include <zvtest/wine.h>

using zvtest::Wine;

// Exit codes come back whole (Wine alone keeps 8 bits), and the command line
// reaches the program byte for byte.
TEST(WineHarness, ExitCodesAndCommandLinePassThrough) {
    Wine wine;
    zvtest::TempDir tmp;
    const std::string probe = zvtest::winPath(wine.program("cmake/harness/zvprobe.exe"));
    const std::string record = zvtest::winPath(tmp / "cmdline.txt");
    for (int code : {0, 3, 255, 8000, -1, 70000}) {
        SCOPED_TRACE(code);
        std::string cmd = "\"" + probe + "\"  exit " + std::to_string(code) + " " + record;
        Wine::Result r = wine.run(cmd);
        ASSERT_TRUE(r.started) << r.output;
        EXPECT_EQ(code, r.exitCode);
        EXPECT_EQ(cmd, zvtest::readFile(tmp / "cmdline.txt"));
    }
}

TEST(WineHarness, MissingProgramIsNotStarted) {
    Wine wine;
    Wine::Result r = wine.run("Z:\\no\\such\\program.exe");
    EXPECT_FALSE(r.started);
}
