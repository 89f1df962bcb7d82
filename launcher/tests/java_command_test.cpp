#include <gtest/gtest.h>

#include <cstdint>

#include "core/java_command.h"
#include "core/option_filters.h"

using namespace launcher;

TEST(OptionFilters, ReplaceAll) {
    struct Case {
        const char *pattern, *replacement, *source, *expected;
    };
    const Case cases[] = {
        {"%LIB%", "C:\\App\\lib", "%LIB%\\a.jar;%LIB%\\b.jar", "C:\\App\\lib\\a.jar;C:\\App\\lib\\b.jar"},
        {"%LIB%", "x", "%LIB%%LIB%", "xx"},
        {"%LIB%", "%LIB%%LIB%", "%LIB%;", "%LIB%%LIB%;"},  // no rescan of what was put in
        {"%LIB%", "x", "%lib%\\a.jar", "%lib%\\a.jar"},    // case-sensitive
        {"aa", "b", "aaa", "ba"},                          // left to right, no overlap
        {"", "x", "abc", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(c.expected, ReplaceAll(c.pattern, c.replacement, c.source));
    }
}

TEST(OptionFilters, RemoveOption) {
    struct Case {
        const char *pattern, *source, *expected;
    };
    const Case cases[] = {
        {"-mx", "-Xms64m -mx256m -Dx=1", "-Xms64m  -Dx=1"},
        {"-mx", "-Dtag-mxyz -Da=1", "-Dtag -Da=1"},  // matches inside a word
        {"-Xmx", "-Xms64m -Xmx256m", "-Xms64m "},
        {"-mx", "-mx1 -mx2", " "},
        {"-mx", "-Xms64m", "-Xms64m"},
        {"-mx", "", ""},
        {"", "-mx1", "-mx1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(c.expected, RemoveOption(c.pattern, c.source));
    }
}

TEST(JavaCommand, FlavourChoice) {
    LauncherConfig config;
    config.program = "java32.exe";
    config.jrearg = "-Xms64m";
    config.program64bits = "java64.exe";
    config.jrearg64bits = "-Xmx2g";
    EXPECT_TRUE(SelectFlavour(config, false, true).is64);
    EXPECT_EQ("java64.exe", SelectFlavour(config, false, true).program);
    EXPECT_EQ("-Xmx2g", SelectFlavour(config, false, true).jvmOptions);
    EXPECT_FALSE(SelectFlavour(config, true, true).is64);
    EXPECT_FALSE(SelectFlavour(config, false, false).is64);
    LauncherConfig noOptions64 = config;
    noOptions64.jrearg64bits.clear();
    Flavour f = SelectFlavour(noOptions64, false, true);
    EXPECT_FALSE(f.is64);
    EXPECT_EQ("java32.exe", f.program);
    EXPECT_EQ("-Xms64m", f.jvmOptions);
}

TEST(JavaCommand, AssemblesEveryPieceInOrder) {
    JavaCommand c;
    c.program = "C:\\Java\\bin\\javaw.exe";
    c.jvmOptions = "-Xms64m -Xmx256m";
    c.heapOption = "-mx536870912";
    c.previousExitCode = 8000;
    c.classpath = "%LIB%\\a.jar;%LIB%\\b.jar";
    c.libdir = "C:\\App\\lib";
    c.exePath = "C:\\App\\launch.exe";
    c.lacPath = "C:\\App\\launch.lac";
    c.mainclass = "org.example.Main";
    c.javaArgs = "open doc1";
    EXPECT_EQ(
        "\"C:\\Java\\bin\\javaw.exe\" -mx536870912 -Xms64m  -Dzorvane.previousExitCode=8000"
        " -cp C:\\App\\lib\\a.jar;C:\\App\\lib\\b.jar "
        " -Dzorvane.launcher.exe=\"C:\\App\\launch.exe\" -Dzorvane.launcher.lac=\"C:\\App\\launch.lac\""
        " -Dzorvane.launcher.debug=false org.example.Main open doc1",
        BuildJavaCommandLine(c).text);

    // Without a heap option the JVM options stay as configured.
    c.heapOption.clear();
    c.jvmOptions = "-mx1g -Xmx2g";
    c.previousExitCode = -3;
    c.jvmArgs = " -Da=1 -Db=2";
    c.debug = true;
    c.javaArgs.clear();
    EXPECT_EQ(
        "\"C:\\Java\\bin\\javaw.exe\" -mx1g -Xmx2g -Dzorvane.previousExitCode=-3"
        " -cp C:\\App\\lib\\a.jar;C:\\App\\lib\\b.jar  -Da=1 -Db=2"
        " -Dzorvane.launcher.exe=\"C:\\App\\launch.exe\" -Dzorvane.launcher.lac=\"C:\\App\\launch.lac\""
        " -Dzorvane.launcher.debug=true org.example.Main ",
        BuildJavaCommandLine(c).text);
}

TEST(JavaCommand, LengthLimitIsExact) {
    JavaCommand c;
    c.program = "java.exe";
    c.classpath = "%LIB%;%LIB%";
    c.mainclass = "M";
    const uint64_t base = BuildJavaCommandLine(c).length;  // with an empty libdir
    for (uint64_t extra : {uint64_t{0}, uint64_t{1}}) {
        SCOPED_TRACE(extra);
        c.libdir = std::string((kMaxCommandLineLength - base) / 2, 'l');
        c.javaArgs = std::string((kMaxCommandLineLength - base) % 2 + extra, 'a');
        JavaCommandLine line = BuildJavaCommandLine(c);
        EXPECT_EQ(kMaxCommandLineLength + extra, line.length);
        EXPECT_EQ(extra == 0, line.fits());
        EXPECT_EQ(kMaxCommandLineLength + extra, line.text.size());  // whole up to one past the limit
        EXPECT_NE(std::string::npos, line.text.find(c.libdir + ";" + c.libdir + " "));
    }
}

// 20,000 references to a 100,000-character folder would make a line of 2 GB:
// it is measured exactly, and only its head is kept.
TEST(JavaCommand, RunawayClassPathIsMeasuredNotBuilt) {
    JavaCommand c;
    c.program = "java.exe";
    std::string classpath;
    for (int i = 0; i < 20000; ++i) classpath += "%LIB%;";
    c.classpath = classpath;
    c.libdir = std::string(100000, 'l');
    c.mainclass = "M";
    JavaCommandLine line = BuildJavaCommandLine(c);
    JavaCommand empty = c;
    empty.classpath.clear();
    EXPECT_EQ(BuildJavaCommandLine(empty).length + 20000ull * 100001ull, line.length);
    EXPECT_FALSE(line.fits());
    EXPECT_EQ(kMaxCommandLineLength + 1, line.text.size());
    EXPECT_EQ(0u, line.text.find("\"java.exe\"  -Dzorvane.previousExitCode=0 -cp llll"));
}
