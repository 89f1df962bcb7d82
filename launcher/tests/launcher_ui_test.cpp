// The message boxes the user sees, read and answered by uidriver.exe on a
// display of their own.
#include <cstdio>
#include <cstdlib>

#include "launcher_sandbox.h"

using launcher_test::BasicLac;
using launcher_test::Sandbox;
using zvtest::Wine;
namespace fs = std::filesystem;

namespace {

struct Box {
    std::string caption, text;
    bool icon;
};

struct BoxCase {
    const char* name;
    std::string lac;  // empty: no property file
    std::string tail;
    std::string control;
    std::vector<Box> boxes;  // placeholders expanded; a text ending in "..." is a prefix
    int exitCode;
};

const char kConfigCaption[] = "Error loading configuration file";

constexpr long kDayMs = 24L * 60 * 60 * 1000;

// The local time of the log entry that ends with the text, in milliseconds
// since midnight; -1 when there is none. Entries begin "YYYY-MM-DD hh:mm:ss:mmmm".
long LoggedAt(const std::string& log, const std::string& text) {
    const size_t at = log.find(text);
    if (at == std::string::npos) return -1;
    const size_t line = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
    int h, m, sec, ms;
    if (std::sscanf(log.c_str() + line, "%*d-%*d-%*d %d:%d:%d:%d", &h, &m, &sec, &ms) != 4) return -1;
    return ((h * 60L + m) * 60L + sec) * 1000L + ms;
}

// Runs the launcher with uidriver.exe answering the given number of boxes. The
// time-outs only end a hung run: a busy machine may take long to show a box.
struct UiRun {
    Wine::Result launcher, driver;
    std::vector<zvtest::SeenBox> boxes;
};

UiRun RunAnswering(Wine& wine, const Sandbox& s, const std::string& tail, size_t boxes) {
    const fs::path record = s.root() / "boxes.txt";
    fs::remove(record);
    Wine::Pending driver = wine.start("\"" + zvtest::winPath(wine.program("cmake/harness/uidriver.exe")) + "\" " +
                                      zvtest::winPath(record) + " " + std::to_string(boxes) + " 60000");
    UiRun run;
    run.launcher = s.run(tail, std::chrono::seconds(120));
    run.driver = wine.finish(driver, std::chrono::seconds(120));
    run.boxes = zvtest::readBoxes(record);
    return run;
}

// One case per test: each runs the launcher and the driver on a display of
// their own, which takes a while on a busy machine.
const BoxCase kBoxCases[] = {
    {"Usage",
     BasicLac(),
     "-?",
     "",
     {{"Bootwright", "Launcher.exe [-?] [-L <lac file>] [Java args] [-vmargs <JVM args>]", false}},
     0},
    {"MissingPropertyFile",
     "",
     "-L {root}\\none.lac",
     "",
     {{kConfigCaption, "Could not find file {root}\\none.lac.\nPlease reinstall the application.", false}},
     -1},
    {"InvalidLine",
     "program={java32}\nnonsense\n",
     "",
     "",
     {{kConfigCaption, "Invalid line in config file {lac}.\nnonsense", false}},
     -1},
    {"UnknownKeyThenMissingProperty",
     "program={java32}\nclasspath=c\ncolour=blue\n",
     "",
     "",
     {{kConfigCaption, "Invalid property in config file {lac}, colour", false},
      {kConfigCaption, "No 'mainclass' property found in configuration file", true}},
     -1},
    {"EprWithLoopThenRunTooShortToBoot",
     BasicLac() + "epr=yes\nloop=yes\n",
     "",
     "exit=3\n",
     {{kConfigCaption, "Conflicting arguments: 'epr' and 'loop'. 'epr' will be disabled.", false},
      {"Could not start the application", "Application failed to boot correctly within 5 seconds.", false}},
     8000},
    {"StartFailure",
     "program={root}\\missing\\java.exe\nclasspath=c\nmainclass=M\n",
     "",
     "",
     {{"Could not start the application", "Failed to start the application \n{root}\\missing\\java.exe\n...", false}},
     8000},
    {"ScriptThatCannotBeStarted",
     BasicLac() + "postScript=no-such-script.exe\n",
     "",
     "exit=2\n",
     {{"Script Error", "Could not start script [no-such-script.exe]: error 0x2", true}},
     2},
    {"Debug",
     BasicLac() + "debug=yes\ndirectory={root}\n",
     "doc",
     "exit=3\n",
     {{"", "Cmdline: \"{java32}\"  -Dzorvane.previousExitCode=8000 -cp lib\\a.jar  -Dzorvane.launcher.exe=...", false},
      {"Application stopped", "Application stopped with return code 3.", false}},
     3},
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class LauncherBoxes : public ::testing::TestWithParam<BoxCase> {};

}  // namespace

TEST_P(LauncherBoxes, TextsCaptionsAndIcons) {
    const BoxCase& c = GetParam();
    Wine wine;
    zvtest::UiSession ui(wine);
    Sandbox s(wine);
    if (!c.lac.empty()) s.writeLac(c.lac);
    s.control(c.control);
    UiRun run = RunAnswering(wine, s, c.tail, c.boxes.size());
    const Wine::Result& r = run.launcher;
    const Wine::Result& d = run.driver;
    ASSERT_TRUE(r.started) << r.output;
    EXPECT_EQ(c.exitCode, r.exitCode);
    ASSERT_TRUE(d.started) << d.output;
    EXPECT_EQ(0, d.exitCode) << d.output;

    const std::vector<zvtest::SeenBox>& seen = run.boxes;
    ASSERT_EQ(c.boxes.size(), seen.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        std::string text = s.expand(c.boxes[i].text);
        const bool prefix = text.size() > 3 && text.compare(text.size() - 3, 3, "...") == 0;
        if (prefix) {
            text.resize(text.size() - 3);
            EXPECT_EQ(text, seen[i].text.substr(0, text.size()));
            EXPECT_GT(seen[i].text.size(), text.size());
        } else {
            EXPECT_EQ(text, seen[i].text);
        }
        EXPECT_EQ(c.boxes[i].caption, seen[i].caption);
        EXPECT_EQ(c.boxes[i].icon, seen[i].icon);
        EXPECT_EQ("OK", seen[i].buttons);
    }
}

INSTANTIATE_TEST_SUITE_P(Launcher, LauncherBoxes, ::testing::ValuesIn(kBoxCases),
                         [](const auto& info) { return std::string(info.param.name); });

// No runtime and no program: the user is asked, the installer runs under the
// progress dialog while it registers a runtime, and the runtime it installed
// then runs the application. The installer ends only once the bar has moved
// twice, however slowly the machine gets it there.
TEST(LauncherInstaller, ProgressDialogWhileTheInstallerRuns) {
    Wine wine;
    zvtest::UiSession ui(wine);
    Sandbox s(wine);
    fs::copy_file(wine.program("launcher/fakeinstaller.exe"), s.jre() / "fakeinstaller.exe");
    fs::copy_file(wine.program("launcher/fakejava.exe"), s.jre() / "fakejava.exe");
    launcher_test::SetJavaRegistry(wine, s, "");
    // The installed runtime's javaw.exe records its runs with the sandbox's fake.
    zvtest::writeFile(s.root() / "jdk" / "bin" / "fakejava.ctl",
                      "record=" + zvtest::winPath(s.jre() / "fakejava.rec") + "\nexit=4\n");
    s.writeLac(
        "check.preInstalled.jre=yes\njre.min.required=1.8\n"
        "jre.install.bundle=\"{root}\\jre\\fakeinstaller.exe\" {root}\\jdk 1000 2\n"
        "classpath=c\nmainclass=M\nlog=launcher.log\n");

    UiRun run = RunAnswering(wine, s, "doc", 2);
    const Wine::Result& r = run.launcher;
    const Wine::Result& d = run.driver;
    ASSERT_TRUE(r.started) << r.output;
    ASSERT_TRUE(d.started) << d.output;
    EXPECT_EQ(0, d.exitCode) << d.output;  // the dialog closed
    EXPECT_EQ(4, r.exitCode) << s.log();

    const std::vector<zvtest::SeenBox>& seen = run.boxes;
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ("Java Runtime Installation", seen[0].caption);
    EXPECT_EQ(
        "In order to start the application, some components must be installed on your local machine now.\n"
        "This will only take 2 or 3 minutes.\n\nWould you like to do this now?",
        seen[0].text);
    EXPECT_TRUE(seen[0].icon);
    EXPECT_EQ("OK|Cancel", seen[0].buttons);

    EXPECT_EQ("Installing Java Runtime Environment", seen[1].caption);
    EXPECT_EQ("1000:Please wait while the Java Runtime Environment is being installed...", seen[1].statics);
    EXPECT_EQ("", seen[1].buttons);
    // The bar runs from 0 to 100, one step per half second. It starts at 0:
    // when the driver first looks, it shows no more steps than half seconds
    // have passed since the launcher logged that it starts the installer. From
    // there it only moves forward; the driver samples, so it may miss steps.
    ASSERT_EQ(0u, seen[1].progress.find("0..100:")) << seen[1].progress;
    std::istringstream positions(seen[1].progress.substr(7));
    std::vector<int> moves;
    for (int p; positions >> p;) moves.push_back(p);
    ASSERT_FALSE(moves.empty()) << seen[1].progress;
    const std::string log = s.log();
    const long installing = LoggedAt(log, "Install java bundle\r\n");
    ASSERT_GE(installing, 0) << log;
    ASSERT_GE(seen[1].firstReadMs, 0);
    const long sinceInstalling = (seen[1].firstReadMs - installing + kDayMs) % kDayMs;
    EXPECT_GE(moves[0], 0);
    EXPECT_LE(moves[0], sinceInstalling / 500 + 1)
        << seen[1].progress << ", first read " << sinceInstalling << " ms after the installer's start was logged";
    for (size_t i = 1; i < moves.size(); ++i) EXPECT_LT(moves[i - 1], moves[i]) << seen[1].progress;
    EXPECT_LE(moves.back(), 100);
    // The installer saw the bar move on before it ended.
    EXPECT_GE(std::atoi(zvtest::readFile(s.jre() / "fakeinstaller.bar").c_str()), 2);
    // Centred on the screen.
    long left, top, right, bottom, width, height;
    std::istringstream rect(seen[1].rect);
    ASSERT_TRUE(rect >> left >> top >> right >> bottom >> width >> height) << seen[1].rect;
    EXPECT_NEAR(width / 2, (left + right) / 2, 2);
    EXPECT_NEAR(height / 2, (top + bottom) / 2, 2);

    ASSERT_EQ(1u, s.runs().size()) << s.log();
    EXPECT_EQ(0u, s.runs()[0].cmdline.find(s.expand("\"{root}\\jdk\\bin\\javaw.exe\" ")));
    for (const char* entry : {"No program specified and no correct java version found\r\n", "Install java bundle\r\n"})
        EXPECT_NE(std::string::npos, log.find(entry)) << log;
}

// A configured program and a bundle: the user (an administrator here) is
// asked Yes/No; an installer that cannot be started is shown and stops the launcher.
TEST(LauncherInstaller, InstallerThatCannotStartStopsTheLauncher) {
    Wine wine;
    zvtest::UiSession ui(wine);
    Sandbox s(wine);
    launcher_test::SetJavaRegistry(wine, s, "");
    s.writeLac(BasicLac() +
               "check.preInstalled.jre=yes\njre.min.required=1.8\n"
               "jre.install.bundle={root}\\missing\\setup.exe\n");

    UiRun run = RunAnswering(wine, s, "doc", 2);
    const Wine::Result& r = run.launcher;
    const Wine::Result& d = run.driver;
    ASSERT_TRUE(r.started) << r.output;
    EXPECT_EQ(0, r.exitCode) << s.log();
    EXPECT_EQ(0, d.exitCode) << d.output << s.log();
    EXPECT_TRUE(s.runs().empty());

    const std::vector<zvtest::SeenBox>& seen = run.boxes;
    ASSERT_EQ(2u, seen.size()) << s.log();
    EXPECT_EQ("Java Runtime Installation", seen[0].caption);
    EXPECT_EQ(0u, seen[0].text.find("In order to speed up the starting of the application, we can install"));
    EXPECT_EQ("&Yes|&No", seen[0].buttons);
    EXPECT_TRUE(seen[0].icon);
    EXPECT_EQ("Zorvane - JRE Installation Error", seen[1].caption);
    EXPECT_EQ("Could not start the Java Runtime installer, error 0x2", seen[1].text);
    EXPECT_EQ("OK", seen[1].buttons);
    EXPECT_TRUE(seen[1].icon);
    EXPECT_NE(std::string::npos, s.log().find("Install bundle found. Ask to install java version\r\n")) << s.log();
}
