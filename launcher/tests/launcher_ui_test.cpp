// The message boxes the user sees, read and answered by uidriver.exe on a
// display of their own.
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

}  // namespace

TEST(LauncherBoxes, TextsCaptionsAndIcons) {
    const BoxCase cases[] = {
        {"usage", BasicLac(), "-?", "",
         {{"Bootwright", "Launcher.exe [-?] [-L <lac file>] [Java args] [-vmargs <JVM args>]", false}}, 0},
        {"missing property file", "", "-L {root}\\none.lac", "",
         {{kConfigCaption, "Could not find file {root}\\none.lac.\nPlease reinstall the application.", false}}, -1},
        {"invalid line", "program={java32}\nnonsense\n", "", "",
         {{kConfigCaption, "Invalid line in config file {lac}.\nnonsense", false}}, -1},
        {"unknown key, then a missing property", "program={java32}\nclasspath=c\ncolour=blue\n", "", "",
         {{kConfigCaption, "Invalid property in config file {lac}, colour", false},
          {kConfigCaption, "No 'mainclass' property found in configuration file", true}},
         -1},
        {"epr with loop, then a run too short to boot", BasicLac() + "epr=yes\nloop=yes\n", "", "exit=3\n",
         {{kConfigCaption, "Conflicting arguments: 'epr' and 'loop'. 'epr' will be disabled.", false},
          {"Could not start the application", "Application failed to boot correctly within 5 seconds.", false}},
         8000},
        {"start failure", "program={root}\\missing\\java.exe\nclasspath=c\nmainclass=M\n", "", "",
         {{"Could not start the application", "Failed to start the application \n{root}\\missing\\java.exe\n...",
           false}},
         8000},
        {"script that cannot be started", BasicLac() + "postScript=no-such-script.exe\n", "", "exit=2\n",
         {{"Script Error", "Could not start script [no-such-script.exe]: error 0x2", true}}, 2},
        {"debug", BasicLac() + "debug=yes\ndirectory={root}\n", "doc", "exit=3\n",
         {{"", "Cmdline: \"{java32}\"  -Dzorvane.previousExitCode=8000 -cp lib\\a.jar  -Dzorvane.launcher.exe=...",
           false},
          {"Application stopped", "Application stopped with return code 3.", false}},
         3},
    };
    Wine wine;
    zvtest::UiSession ui(wine);
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox s(wine);
        if (!c.lac.empty()) s.writeLac(c.lac);
        s.control(c.control);
        const fs::path record = s.root() / "boxes.txt";
        Wine::Pending driver =
            wine.start("\"" + zvtest::winPath(wine.program("cmake/harness/uidriver.exe")) + "\" " +
                       zvtest::winPath(record) + " " + std::to_string(c.boxes.size()) + " 20000");
        Wine::Result r = s.run(c.tail);
        Wine::Result d = wine.finish(driver, std::chrono::seconds(60));
        ASSERT_TRUE(r.started) << r.output;
        EXPECT_EQ(c.exitCode, r.exitCode);
        ASSERT_TRUE(d.started) << d.output;
        EXPECT_EQ(0, d.exitCode) << d.output;

        std::vector<zvtest::SeenBox> seen = zvtest::readBoxes(record);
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
}
