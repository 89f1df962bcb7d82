#include <gtest/gtest.h>

#include "core/command_line.h"

using namespace launcher;

namespace {

struct CommandLineCase {
    const char* name;
    std::string full;  // the process command line; the tail is its end
    std::string tail;
    std::string exePath, exeFolder, lacPath, javaArgs, jvmArgs;
};

const std::string kExe = "\"C:\\Apps\\Viewer\\launch.exe\" ";

const CommandLineCase kCases[] = {
    {"no tail", "\"C:\\Apps\\Viewer\\launch.exe\"", "", "C:\\Apps\\Viewer\\launch.exe", "C:\\Apps\\Viewer\\",
     "C:\\Apps\\Viewer\\launch.lac", "", ""},
    {"unquoted program, spaces before the tail", "C:\\Apps\\launch.exe   ", "-L a.lac", "C:\\Apps\\launch.exe",
     "C:\\Apps\\", "a.lac", "", ""},
    {"last -L wins", kExe, "-L C:\\cfg\\site.lac -L D:\\other.lac", "", "", "D:\\other.lac", "", ""},
    {"slash form", kExe, "/L x.lac doc", "", "", "x.lac", "doc", ""},
    {"quoted -L path keeps the space after the quote", kExe, "-L \"C:\\My Config\\site.lac\" open doc", "", "",
     "C:\\My Config\\site.lac", " open doc", ""},
    {"unclosed quote runs to the end", kExe, "-L \"C:\\a b.lac", "", "", "C:\\a b.lac", "", ""},
    {"-L at the end takes the default", kExe, "-L", "", "", "C:\\Apps\\Viewer\\launch.lac", "", ""},
    {"-l is no option", kExe, "-l site.lac", "", "", "C:\\Apps\\Viewer\\launch.lac", "-l site.lac", ""},
    {"-? after an argument is an argument", kExe, "foo -?", "", "", "C:\\Apps\\Viewer\\launch.lac", "foo -?", ""},
    {"two JVM arguments", kExe, "open doc1 -vmargs-Xmx512m -vmargs-Dx=1", "", "", "C:\\Apps\\Viewer\\launch.lac",
     "open doc1 ", " -Xmx512m -Dx=1"},
    {"space after -vmargs gives an empty token", kExe, "-vmargs -Xmx512m", "", "", "C:\\Apps\\Viewer\\launch.lac",
     "-Xmx512m", " "},
    {"quoted JVM token stays one, quotes kept", kExe, "-vmargs\"-Da=1 -Db=2\" x", "", "",
     "C:\\Apps\\Viewer\\launch.lac", "x", " \"-Da=1 -Db=2\""},
    {"tail ending in -vmargs", kExe, "a -vmargs", "", "", "C:\\Apps\\Viewer\\launch.lac", "a ", " "},
    {"-vmargs found inside a word", kExe, "x-vmargsY z", "", "", "C:\\Apps\\Viewer\\launch.lac", "xz", " Y"},
    {"options then JVM and Java arguments", kExe, "-L s.lac open -vmargs-Da=1 doc", "", "", "s.lac", "open doc",
     " -Da=1"},
    {"started by name from its folder", "launch ", "open", "launch", "", "launch.lac", "open", ""},
    {"dot in a folder name cuts the default there", "C:\\my.app\\launch", "", "C:\\my.app\\launch", "C:\\my.app\\",
     "C:\\my.lac", "", ""},
};

}  // namespace

TEST(ParseCommandLine, FillsThePathsRecord) {
    for (const CommandLineCase& c : kCases) {
        SCOPED_TRACE(c.name);
        LauncherPaths paths;
        CommandLineOutcome out = ParseCommandLine(c.full + c.tail, c.tail, paths);
        EXPECT_FALSE(out.showUsage);
        if (!c.exePath.empty()) {
            EXPECT_EQ(c.exePath, paths.exePath);
            EXPECT_EQ(c.exeFolder, paths.exeFolder);
        }
        EXPECT_EQ(c.lacPath, paths.lacPath);
        EXPECT_EQ(c.javaArgs, paths.javaArgs);
        EXPECT_EQ(c.jvmArgs, paths.jvmArgs);
    }
}

TEST(ParseCommandLine, EchoesOnlyTheGivenPropertyFile) {
    LauncherPaths given, defaulted;
    EXPECT_EQ("D:\\other.lac", ParseCommandLine(kExe + "-L D:\\other.lac", "-L D:\\other.lac", given).lacOption);
    EXPECT_EQ("", ParseCommandLine(kExe + "doc", "doc", defaulted).lacOption);
}

TEST(ParseCommandLine, UsageOnlyBeforeTheArguments) {
    for (std::string tail : {"-?", "/?", "-L a.lac -?", "-? more"}) {
        SCOPED_TRACE(tail);
        LauncherPaths paths;
        EXPECT_TRUE(ParseCommandLine(kExe + tail, tail, paths).showUsage);
    }
    Notice usage = UsageNotice();
    EXPECT_EQ("Launcher.exe [-?] [-L <lac file>] [Java args] [-vmargs <JVM args>]", usage.text);
    EXPECT_EQ("Bootwright", usage.caption);
    EXPECT_EQ(NoticeIcon::None, usage.icon);
}

TEST(CommandLinePaths, DirectoryAndDefaultPropertyFile) {
    EXPECT_EQ("C:\\a/b/", GetDirectory("C:\\a/b/launch.exe"));
    EXPECT_EQ("C:", GetDirectory("C:launch.exe"));
    EXPECT_EQ("", GetDirectory("launch.exe"));
    EXPECT_EQ("launch.lac", MakeDefaultLacPath("launch"));
    EXPECT_EQ("C:\\x\\launch.lac", MakeDefaultLacPath("C:\\x\\launch.exe"));
}
