// launch.exe under Wine, end to end, with the fake Java program.
#include "launcher_sandbox.h"

using launcher_test::BasicLac;
using launcher_test::FakeRun;
using launcher_test::LogEntries;
using launcher_test::Sandbox;
using zvtest::Wine;
namespace fs = std::filesystem;

namespace {

// Starts with a space although the text before it in the table already ends with one. The
// launcher's own VM arguments go between the two: without any, "-cp lib\a.jar" is followed by two
// spaces; in VmArgs it is followed by "  -Xmx512m -Dx=1" and then this text.
const char kProps[] =
    " -Dzorvane.launcher.exe=\"{exe}\" -Dzorvane.launcher.lac=\"{lac}\" -Dzorvane.launcher.debug=false";

// The strings keep placeholders such as {java32} and {root}, because the real paths are known only
// once a test has made its sandbox.
struct CommandCase {
    const char* name;
    std::string lac;       // property file (placeholders expanded)
    std::string tail;      // the launcher's arguments
    // Compared as a whole, spaces included, so a change in how the launcher joins its parts shows
    // up here.
    std::string expected;  // the fake's full command line
};

// The added text comes last, after the log line, and each property in it needs its own newline.
// The class path is a parameter of its own, so that a case replaces it instead of giving the key
// twice.
std::string Base(const std::string& more = "", const std::string& classpath = "lib\\a.jar") {
    return "program={java32}\njrearg=-Xms64m -Xmx256m\nclasspath=" + classpath +
           "\nmainclass=org.example.Main\nlog=launcher.log\n" + more;
}

// Runs of spaces mark empty parts. An empty tail still leaves the space after the main class, and
// AutoMx takes out -Xmx256m but keeps the space before it, hence three spaces after -Xms64m.
// LibFolderInClassPath sets jrearg.add.x without a jrearg, and its line carries no -Dx=1; in
// VmArgs, with a jrearg, the added -Da=1 follows it. NulInPropertyValue gives its length, 26,
// because a string built from the bare literal would end at the NUL: 18 characters before it, the
// NUL, 6 after it and the newline.
const CommandCase kCommandCases[] = {
    {"Flavour32", Base(), "open doc1",
     "\"{java32}\" -Xms64m -Xmx256m  -Dzorvane.previousExitCode=8000 -cp lib\\a.jar " + std::string(kProps) +
         " org.example.Main open doc1"},
    {"Flavour64", Base("program64bits={java64}\njrearg64bits=-Xmx2g\n"), "open doc1",
     "\"{java64}\" -Xmx2g  -Dzorvane.previousExitCode=8000 -cp lib\\a.jar " + std::string(kProps) +
         " org.example.Main open doc1"},
    {"Flavour64WithoutItsOptionsRuns32", Base("program64bits={java64}\n"), "",
     "\"{java32}\" -Xms64m -Xmx256m  -Dzorvane.previousExitCode=8000 -cp lib\\a.jar " + std::string(kProps) +
         " org.example.Main "},
    {"Failed64FallsBackTo32", Base("program64bits={root}\\missing\\java64.exe\njrearg64bits=-Xmx2g\n"), "doc",
     "\"{java32}\" -Xms64m -Xmx256m  -Dzorvane.previousExitCode=8000 -cp lib\\a.jar " + std::string(kProps) +
         " org.example.Main doc"},
    {"LibFolderInClassPath",
     "program={java32}\nclasspath=%LIB%\\a.jar;%LIB%\\b.jar\nlibdir=C:\\App\\lib\nmainclass=M\njrearg.add.x=-Dx=1\n",
     "",
     "\"{java32}\"  -Dzorvane.previousExitCode=8000 -cp C:\\App\\lib\\a.jar;C:\\App\\lib\\b.jar " +
         std::string(kProps) + " M "},
    {"VmArgs", Base("jrearg.add.a=-Da=1\n"), "open doc1 -vmargs-Xmx512m -vmargs-Dx=1",
     "\"{java32}\" -Xms64m -Xmx256m -Da=1  -Dzorvane.previousExitCode=8000 -cp lib\\a.jar  -Xmx512m -Dx=1" +
         std::string(kProps) + " org.example.Main open doc1 "},
    {"QuotedArgumentWithSpace", Base(), "\"C:\\My Docs\\a.dcm\" next",
     "\"{java32}\" -Xms64m -Xmx256m  -Dzorvane.previousExitCode=8000 -cp lib\\a.jar " + std::string(kProps) +
         " org.example.Main \"C:\\My Docs\\a.dcm\" next"},
    {"DebugOn", Base("debug=yes\n"), "",
     "\"{java32}\" -Xms64m -Xmx256m  -Dzorvane.previousExitCode=8000 -cp lib\\a.jar "
     " -Dzorvane.launcher.exe=\"{exe}\" -Dzorvane.launcher.lac=\"{lac}\" -Dzorvane.launcher.debug=true"
     " org.example.Main "},
    // A NUL byte in the property file ends its line: the arguments still reach the program.
    {"NulInPropertyValue", Base(std::string("jrearg.add.x=-Dx=1\0 -Dy=2\n", 26)), "open doc1",
     "\"{java32}\" -Xms64m -Xmx256m -Dx=1  -Dzorvane.previousExitCode=8000 -cp lib\\a.jar " + std::string(kProps) +
         " org.example.Main open doc1"},
    // The computed heap replaces the configured maximum.
    {"AutoMx", Base("automx=yes\nautomx.min=67108864\nautomx.max=268435456\nautomx.reserved=0\n"), "doc",
     "\"{java32}\" -mx268435456 -Xms64m   -Dzorvane.previousExitCode=8000 -cp lib\\a.jar " + std::string(kProps) +
         " org.example.Main doc"},
    // The heap is computed for the 32-bit program only: the 64-bit line keeps its options.
    {"AutoMx64",
     Base("automx=yes\nautomx.min=67108864\nautomx.max=268435456\nautomx.reserved=0\n"
          "program64bits={java64}\njrearg64bits=-Xmx2g\n"),
     "doc",
     "\"{java64}\" -Xmx2g  -Dzorvane.previousExitCode=8000 -cp lib\\a.jar " + std::string(kProps) +
         " org.example.Main doc"},
    {"AutoMxFailed64FallsBackTo32WithHeap",
     Base("automx=yes\nautomx.min=67108864\nautomx.max=268435456\nautomx.reserved=0\n"
          "program64bits={root}\\missing\\java64.exe\njrearg64bits=-Xmx2g\n"),
     "doc",
     "\"{java32}\" -mx268435456 -Xms64m   -Dzorvane.previousExitCode=8000 -cp lib\\a.jar " + std::string(kProps) +
         " org.example.Main doc"},
    // Longer than the launcher's old 4095-character limit: passed whole.
    {"LongClassPath", Base("libdir=" + std::string(3000, 'L') + "\n", "%LIB%\\a.jar;%LIB%\\b.jar"), "",
     "\"{java32}\" -Xms64m -Xmx256m  -Dzorvane.previousExitCode=8000 -cp " + std::string(3000, 'L') + "\\a.jar;" +
         std::string(3000, 'L') + "\\b.jar " + std::string(kProps) + " org.example.Main "},
};

// GoogleTest finds this by the parameter's namespace, so it must stay beside CommandCase; without
// it, a failure prints the parameter as raw bytes.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

// Carries the parameter and nothing else: the test body makes its own Wine and Sandbox, so no case
// sees the files of another.
class JavaCommandLine : public ::testing::TestWithParam<CommandCase> {};

}  // namespace

TEST_P(JavaCommandLine, ReachesTheProgramExactly) {
    const CommandCase& c = GetParam();
    Wine wine;
    Sandbox s(wine);
    s.writeLac(c.lac);
    // 7 is neither the launcher's -1 nor its 8000, so getting it back shows that the code came
    // from the application.
    s.control("exit=7\n");
    Wine::Result r = s.run(c.tail);
    ASSERT_TRUE(r.started) << r.output;
    EXPECT_EQ(7, r.exitCode) << s.log();
    std::vector<FakeRun> runs = s.runs();
    // An assertion rather than an expectation, since the lines below index the first run.
    ASSERT_EQ(1u, runs.size());
    EXPECT_EQ(s.expand(c.expected), runs[0].cmdline);
    // Without "directory" the application works in the launcher's folder.
    EXPECT_EQ(zvtest::winPath(s.app()), runs[0].cwd);
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Launcher, JavaCommandLine, ::testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LauncherRun, FallbackFrom64BitIsLogged) {
    Wine wine;
    Sandbox s(wine);
    s.writeLac(Base("program64bits={root}\\missing\\java64.exe\njrearg64bits=-Xmx2g\n"));
    Wine::Result r = s.run("");
    ASSERT_TRUE(r.started) << r.output;
    std::string log = s.log();
    // Only the beginning of the entry, up to the newline after the path.
    const std::string failure = s.expand("Failed to start the application \n{root}\\missing\\java64.exe\n");
    size_t at = log.find(failure);
    ASSERT_NE(std::string::npos, at) << log;
    EXPECT_LT(at, log.find("64 bits version could not be started, try the 32 bits version\n\r\n"));
    // The missing 64-bit program leaves no record, so the one run is that of the 32-bit program.
    EXPECT_EQ(1u, s.runs().size());
}

// Started by a relative path, the launcher hands on absolute paths and works in its own folder.
TEST(LauncherRun, RelativeStartGivesAbsolutePaths) {
    Wine wine;
    Sandbox s(wine);
    s.writeLac(BasicLac());
    // The content does not matter: the file is there so that the folder exists when the second run
    // is told to work in it.
    zvtest::writeFile(s.root() / "work" / ".keep", "");
    s.control("exit=0\n");
    zvtest::RunOptions opt;
    // One level above the launcher's folder. Were the two the same, the checks below could not
    // tell the launcher's folder from the one it was started in.
    opt.workingDir = s.root();
    opt.applicationName = zvtest::winPath(s.app() / "launch.exe");  // as a shell finds it in the current folder
    Wine::Result r = wine.run("app\\launch.exe doc", opt);
    ASSERT_TRUE(r.started) << r.output;
    ASSERT_EQ(1u, s.runs().size());
    const FakeRun run = s.runs()[0];
    EXPECT_NE(std::string::npos, run.cmdline.find(s.expand("-Dzorvane.launcher.exe=\"{exe}\" "))) << run.cmdline;
    EXPECT_NE(std::string::npos, run.cmdline.find(s.expand("-Dzorvane.launcher.lac=\"{lac}\" "))) << run.cmdline;
    EXPECT_EQ(zvtest::winPath(s.app()), run.cwd);
    EXPECT_TRUE(fs::exists(s.app() / "launcher.log"));  // a relative log lands in the launcher's folder

    // "directory" sets the application's working folder.
    s.writeLac(BasicLac() + "directory={root}\\work\n");
    // Same sandbox as before, so the fake's record goes on: the first start stays at index 0 and
    // this one is at index 1.
    r = wine.run("app\\launch.exe", opt);
    ASSERT_EQ(2u, s.runs().size());
    EXPECT_EQ(zvtest::winPath(s.root() / "work"), s.runs()[1].cwd);
}

TEST(LauncherRun, QuotedPropertyFileWithSpace) {
    Wine wine;
    Sandbox s(wine);
    s.writeLac(BasicLac(), s.root() / "My Config" / "site.lac");
    // Both the path after -L and the application's argument hold a space, so each depends on its
    // quotes being respected.
    Wine::Result r = s.run("-L \"{root}\\My Config\\site.lac\" \"C:\\My Docs\\a.dcm\"");
    ASSERT_TRUE(r.started) << r.output;
    ASSERT_EQ(1u, s.runs().size());
    const std::string cmd = s.runs()[0].cmdline;
    EXPECT_NE(std::string::npos, cmd.find(s.expand("-Dzorvane.launcher.lac=\"{root}\\My Config\\site.lac\""))) << cmd;
    // The Java arguments begin with the space after the closing quote of the -L path.
    EXPECT_EQ("  \"C:\\My Docs\\a.dcm\"", cmd.substr(cmd.rfind("org.example.Main") + 16));
}

TEST(LauncherExitCode, Table) {
    struct Case {
        const char* name;
        std::string lac;  // empty: no property file
        std::string tail;
        std::string control;
        int exitCode;
        // How often the fake Java program was started; 0 where the launcher must stop before that,
        // or cannot start it.
        size_t runs;
    };
    // A configuration that cannot be used gives -1 and a program that cannot be started gives
    // 8000; otherwise the application's code comes through unchanged, its sign included. The short
    // run returns 0 here, while with "loop=yes" a run as short counts as a failed boot and gives
    // 8000.
    const Case cases[] = {
        {"missing property file", "", "", "", -1, 0},
        {"invalid line", BasicLac() + "nonsense\n", "", "", -1, 0},
        {"missing required property", "program={java32}\nclasspath=c\n", "", "", -1, 0},
        {"usage", BasicLac(), "-?", "", 0, 0},
        {"start failure", "program={root}\\missing\\java.exe\nclasspath=c\nmainclass=M\n", "", "", 8000, 0},
        {"application's code", BasicLac(), "", "exit=42\n", 42, 1},
        {"application's negative code", BasicLac(), "", "exit=-5\n", -5, 1},
        {"short run without loop is ordinary", BasicLac(), "", "exit=0\n", 0, 1},
        {"unknown key only warns", BasicLac() + "colour=blue\n", "", "exit=3\n", 3, 1},
    };
    // One Wine serves all the cases, while each gets a new sandbox, so the runs are counted from
    // zero and no property file is left over from the case before.
    Wine wine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox s(wine);
        if (!c.lac.empty()) s.writeLac(c.lac);
        s.control(c.control);
        Wine::Result r = s.run(c.tail);
        ASSERT_TRUE(r.started) << r.output;
        EXPECT_EQ(c.exitCode, r.exitCode) << s.log();
        EXPECT_EQ(c.runs, s.runs().size());
    }
}

TEST(LauncherExitCode, CommandLineTooLongForWindowsIsAStartFailure) {
    Wine wine;
    Sandbox s(wine);
    // Two folders of 17,000 characters and a semicolon make 34,001 characters, more than the
    // 32,766 allowed, before anything else is added.
    s.writeLac(Base("libdir=" + std::string(17000, 'L') + "\n", "%LIB%;%LIB%"));
    Wine::Result r = s.run("");
    ASSERT_TRUE(r.started) << r.output;
    EXPECT_EQ(8000, r.exitCode);
    EXPECT_TRUE(s.runs().empty());
    std::string log = s.log();
    EXPECT_NE(std::string::npos, log.find("Windows accepts at most 32766.")) << log.substr(log.size() - 400);
    EXPECT_NE(std::string::npos, log.find(s.expand("Failed to start the application \n{java32}")));
    EXPECT_NE(std::string::npos, log.find("Exit code = 8000\r\n"));
}

// A class path that would expand to 2 GB is refused at once: the log holds its
// length and a bounded prefix, never the line.
TEST(LauncherExitCode, RunawayClassPathIsRefusedWithoutBuildingIt) {
    Wine wine;
    Sandbox s(wine);
    std::string classpath;
    for (int i = 0; i < 20000; ++i) classpath += "%LIB%;";
    // 20,000 entries of 100,000 characters and a semicolon each make 2,000,020,000 characters,
    // from a property file of little more than 220,000.
    s.writeLac(Base("libdir=" + std::string(100000, 'L') + "\n", classpath));
    const auto started = std::chrono::steady_clock::now();
    Wine::Result r = s.run("open doc1");
    ASSERT_TRUE(r.started) << r.output;
    // The limit covers the whole run under Wine, so it is generous; it is there to catch a
    // launcher that does the expansion.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_EQ(8000, r.exitCode);
    EXPECT_TRUE(s.runs().empty());
    const std::string log = s.log();
    // Far less than the class path as written in the property file, so neither that nor any large
    // part of the expanded line can be in the log.
    EXPECT_LT(log.size(), 8000u);
    // Only the leading digits of the length are compared, as the rest depends on how long the
    // sandbox's paths are.
    EXPECT_NE(std::string::npos, log.find("RunApplication(): the command line holds 2000"));
    EXPECT_NE(std::string::npos, log.find("Windows accepts at most 32766. It begins: \""));
    EXPECT_NE(std::string::npos, log.find("Exit code = 8000\r\n"));
}

// A program path longer than Windows accepts is a start failure before the
// system is asked (Wine 8 crashes on one of about 1,800 characters).
TEST(LauncherExitCode, OverlongProgramPathIsAStartFailure) {
    Wine wine;
    Sandbox s(wine);
    // The whole command line stays far below 32,766 characters, so it is the check of the program
    // path that has to refuse this one.
    s.writeLac("program={root}\\" + std::string(1800, 'p') + ".exe\nclasspath=c\nmainclass=M\nlog=launcher.log\n");
    Wine::Result r = s.run("");
    ASSERT_TRUE(r.started) << r.output;
    EXPECT_EQ(8000, r.exitCode);
    const std::string log = s.log();
    // Stops before the number, which varies with the length of the sandbox's root.
    EXPECT_NE(std::string::npos, log.find("RunApplication(): the program path holds ")) << log;
    EXPECT_NE(std::string::npos, log.find("Failed to start the application \n"));
    EXPECT_NE(std::string::npos, log.find("Exit code = 8000\r\n"));
}

namespace {

struct LoopCase {
    const char* name;
    // Values on a line belong to successive runs: "sleep=5200 0" with "exit=3 7" makes the first
    // run last 5.2 seconds and end with 3, and the second end at once with 7.
    std::string control;
    // Its length is also the number of runs expected. The first entry is 8000 throughout, as no
    // run came before.
    std::vector<int> previous;  // previousExitCode of each run
    int exitCode;
    // Tells apart the two ways to end with 8000: the application returned it itself, or the
    // launcher put it in place of the code of a run that was too short.
    bool bootFailure;
};

// 5200 ms is just past the 5 seconds that a run must last to count as booted. In the first case
// the 3 starts another run, which receives it as its previous code; that run is too short, so its
// 7 is replaced by 8000. A negative code or 8000 ends the loop even after a run that was long
// enough.
const LoopCase kLoopCases[] = {
    {"CodeIsHandedOnThenShortRunStops", "sleep=5200 0\nexit=3 7\n", {8000, 3}, 8000, true},
    {"NegativeCodeEndsLoop", "sleep=5200\nexit=-1\n", {8000}, -1, false},
    {"Code8000EndsLoop", "sleep=5200\nexit=8000\n", {8000}, 8000, false},
    {"ShortFirstRunIsBootFailure", "exit=3\n", {8000}, 8000, true},
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class Loop : public ::testing::TestWithParam<LoopCase> {};

}  // namespace

TEST_P(Loop, RunsUntilTheResultEndsIt) {
    const LoopCase& c = GetParam();
    Wine wine;
    Sandbox s(wine);
    s.writeLac(BasicLac() + "loop=yes\n");
    s.control(c.control);
    Wine::Result r = s.run("", std::chrono::seconds(120));
    ASSERT_TRUE(r.started) << r.output;
    EXPECT_EQ(c.exitCode, r.exitCode);
    std::vector<FakeRun> runs = s.runs();
    ASSERT_EQ(c.previous.size(), runs.size());
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_NE(std::string::npos,
                  runs[i].cmdline.find(" -Dzorvane.previousExitCode=" + std::to_string(c.previous[i]) + " "))
            << runs[i].cmdline;

    // Each run has its own log; the one before is the ".bak".
    const std::string last = s.log();
    EXPECT_EQ(c.bootFailure,
              last.find("Application failed to boot correctly within 5 seconds.\r\n") != std::string::npos);
    EXPECT_NE(std::string::npos, last.find("Exit code = " + std::to_string(c.exitCode) + "\r\n"));
    EXPECT_NE(std::string::npos, last.find("Bootwright exited normally.\n\r\n"));
    if (runs.size() > 1) {
        // The 3 is the first run's code in the only case with two runs; a further case with
        // several runs and another code needs its own value here.
        EXPECT_NE(std::string::npos, s.log("launcher.log.bak").find("Exit code = 3\r\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(Launcher, Loop, ::testing::ValuesIn(kLoopCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LauncherLog, EntriesChildOutputAndRotation) {
    Wine wine;
    Sandbox s(wine);
    s.writeLac(BasicLac());
    s.control("say=hello from the application\nexit=0\n");
    // Both files exist beforehand, to show that the old log takes the place of an older backup
    // instead of being added to it or lost.
    zvtest::writeFile(s.app() / "launcher.log", "previous run");
    zvtest::writeFile(s.app() / "launcher.log.bak", "older run");
    Wine::Result r = s.run("doc");
    ASSERT_TRUE(r.started) << r.output;
    EXPECT_EQ("previous run", s.log("launcher.log.bak"));

    std::vector<std::string> entries = LogEntries(s.log());
    // The application's output is an entry among the launcher's own, so the order is checked as
    // well as the text. An entry ending in "\n\r\n" is a message with its own newline, followed by
    // the line ending that the log adds.
    ASSERT_EQ(7u, entries.size()) << s.log();
    EXPECT_EQ("Bootwright started\n\r\n", entries[0]);
    EXPECT_EQ(s.runs()[0].cmdline + "\r\n", entries[1]);
    EXPECT_EQ("******** Executing Main Program **********\n\r\n", entries[2]);
    EXPECT_EQ("[child] hello from the application\r\n", entries[3]);
    EXPECT_EQ("Application exited with code: 0\n\r\n", entries[4]);
    EXPECT_EQ("Exit code = 0\r\n", entries[5]);
    EXPECT_EQ("Bootwright exited normally.\n\r\n", entries[6]);

    // The application writes to the log and gets no standard input.
    const FakeRun run = s.runs()[0];
    EXPECT_FALSE(run.stdIn);
    EXPECT_TRUE(run.stdOut);
    EXPECT_TRUE(run.stdErr);
}

TEST(LauncherLog, NoLogOrAnUnwritableOneLeavesTheApplicationRunning) {
    Wine wine;
    // First no log property at all, then a log in a folder that does not exist.
    for (std::string logLine : {"", "log={root}\\no\\such\\folder\\launcher.log\n"}) {
        SCOPED_TRACE(logLine);
        Sandbox s(wine);
        // Written out because Base() already names a log.
        s.writeLac("program={java32}\nclasspath=c\nmainclass=M\n" + logLine);
        s.control("exit=5\n");
        Wine::Result r = s.run("");
        ASSERT_TRUE(r.started) << r.output;
        EXPECT_EQ(5, r.exitCode);
        ASSERT_EQ(1u, s.runs().size());
        // With no log to write to, the application gets no standard output either.
        EXPECT_FALSE(s.runs()[0].stdOut);
        // No log appears under the usual name as a substitute for the one that could not be
        // opened.
        EXPECT_FALSE(fs::exists(s.app() / "launcher.log"));
    }
}
