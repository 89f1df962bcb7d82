// The scripts around each run: their order, their output in the log, and a
// post-script after a failed start.
#include "launcher_sandbox.h"

using launcher_test::BasicLac;
using launcher_test::LogEntries;
using launcher_test::Sandbox;
using zvtest::Wine;

namespace {

// The log's entries without the Java command line, which other tests pin.
std::vector<std::string> EntriesWithoutCommandLine(const Sandbox& s) {
    std::vector<std::string> entries = LogEntries(s.log());
    std::vector<std::string> kept;
    for (const std::string& e : entries)
        if (e.rfind(s.expand("\"{java32}\""), 0) != 0) kept.push_back(e);
    return kept;
}

}  // namespace

TEST(Scripts, AutoPreScriptPreScriptProgramPostScriptInOrder) {
    Wine wine;
    Sandbox s(wine);
    zvtest::writeFile(s.app() / "launcher_pre_script.bat", "@echo auto pre-script in %CD%\r\n");
    s.writeLac(BasicLac() + "preScript=cmd /c echo hello\npostScript=cmd /c echo post\n");
    s.control("say=the application\nexit=0\n");
    Wine::Result r = s.run("");
    ASSERT_TRUE(r.started) << r.output;
    EXPECT_EQ(0, r.exitCode);
    const std::vector<std::string> expected = {
        "Bootwright started\n\r\n",
        "******** Executing AUTO PreScript **********\n\r\n",
        s.expand("[child] auto pre-script in {app}\r\n"),
        "******** Executing PreScript **********\n\r\n",
        "[child] hello\r\n",
        "******** Executing Main Program **********\n\r\n",
        "[child] the application\r\n",
        "Application exited with code: 0\n\r\n",
        "******** Executing PostScript **********\n\r\n",
        "[child] post\r\n",
        "Exit code = 0\r\n",
        "Bootwright exited normally.\n\r\n",
    };
    EXPECT_EQ(expected, EntriesWithoutCommandLine(s)) << s.log();
}

TEST(Scripts, PostScriptFollowsAFailedStart) {
    Wine wine;
    Sandbox s(wine);
    s.writeLac(
        "program={root}\\missing\\java.exe\nclasspath=c\nmainclass=M\nlog=launcher.log\n"
        "postScript=cmd /c echo post\n");
    Wine::Result r = s.run("");
    ASSERT_TRUE(r.started) << r.output;
    EXPECT_EQ(8000, r.exitCode);
    const std::string log = s.log();
    const size_t failed = log.find(s.expand("Failed to start the application \n{root}\\missing\\java.exe"));
    const size_t post = log.find("******** Executing PostScript **********\n\r\npost\r\n");
    ASSERT_NE(std::string::npos, failed) << log;
    ASSERT_NE(std::string::npos, post) << log;
    EXPECT_LT(failed, post);
    EXPECT_LT(post, log.find("Exit code = 8000\r\n"));
}

// A script that cannot be started is skipped (its box shows nothing without a
// display); each run of a loop still runs.
TEST(Scripts, MissingScriptIsSkippedAndTheLoopGoesOn) {
    Wine wine;
    Sandbox s(wine);
    s.writeLac(BasicLac() + "loop=yes\npreScript=no-such-script.exe\npostScript={root}\\no\\such.exe\n");
    s.control("sleep=5200 0\nexit=3 0\n");
    Wine::Result r = s.run("", std::chrono::seconds(60));
    ASSERT_TRUE(r.started) << r.output;
    EXPECT_EQ(8000, r.exitCode);  // the second run was too short
    EXPECT_EQ(2u, s.runs().size());
    EXPECT_NE(std::string::npos, s.log().find("******** Executing PostScript **********\n\r\n"));
}
