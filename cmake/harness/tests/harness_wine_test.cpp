#include <gtest/gtest.h>
#include <zvtest/wine.h>

#include <cstdlib>
#include <sstream>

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
        std::filesystem::remove(tmp / "cmdline.txt");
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

// Wine now and then loses a process that is still starting. A lost start of
// zvspawn (here a stand-in wine command that fails its first calls without
// running anything) or of the program (made to look lost inside zvspawn) is
// made again, up to five times each; a program that ran is never run twice.
TEST(WineHarness, LostStartsAreMadeAgain) {
    struct Case {
        int loseZvspawn, loseProgram;
        bool started;
        int lostStarts, wineCalls, probeRuns;
    };
    const Case cases[] = {
        {0, 0, true, 0, 1, 1}, {2, 0, true, 2, 3, 1},  {0, 3, true, 3, 1, 1},
        {1, 4, true, 5, 2, 1}, {5, 0, false, 4, 5, 0}, {0, 5, false, 0, 1, 0},
    };
    const std::string realWine = zvtest::setting("ZV_WINE");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.loseZvspawn) + " zvspawn and " + std::to_string(c.loseProgram) +
                     " program starts lost");
        zvtest::TempDir tmp;
        const std::filesystem::path calls = tmp / "calls", standIn = tmp / "wine";
        std::ostringstream script;
        script << "#!/bin/sh\n"
               << "echo >> '" << calls.string() << "'\n"
               << "[ $(wc -l < '" << calls.string() << "') -le " << c.loseZvspawn << " ] && exit 1\n"
               << "exec '" << realWine << "' \"$@\"\n";
        zvtest::writeFile(standIn, script.str());
        std::filesystem::permissions(standIn, std::filesystem::perms::owner_all);
        setenv("ZV_WINE", standIn.c_str(), 1);
        Wine wine;
        unsetenv("ZV_WINE");

        const std::string probe = zvtest::winPath(wine.program("cmake/harness/zvprobe.exe"));
        const std::string cmd = "\"" + probe + "\" exit 9 " + zvtest::winPath(tmp / "runs");
        zvtest::RunOptions opt;
        opt.env["ZV_SPAWN_LOSE_STARTS"] = std::to_string(c.loseProgram);
        Wine::Result r = wine.run(cmd, opt);
        EXPECT_EQ(c.started, r.started) << r.output;
        if (c.started) {
            EXPECT_EQ(9, r.exitCode);
        }
        EXPECT_EQ(c.lostStarts, r.lostStarts);
        EXPECT_EQ(std::string(c.wineCalls, '\n'), zvtest::readFile(calls));
        std::string runs;
        for (int i = 0; i < c.probeRuns; ++i) runs += cmd;
        EXPECT_EQ(runs, zvtest::readFile(tmp / "runs"));
        if (c.loseProgram >= 5) {
            EXPECT_NE(std::string::npos, r.output.find("error 1359")) << r.output;
        }
    }
}
