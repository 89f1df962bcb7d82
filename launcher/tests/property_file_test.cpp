#include <gtest/gtest.h>

#include "core/property_file.h"

using namespace launcher;

namespace {

const char kCaption[] = "Error loading configuration file";
const std::string kValid = "program=C:\\Java\\bin\\javaw.exe\nclasspath=app.jar\nmainclass=org.example.Main\n";

struct Parsed {
    LauncherConfig config;
    ConfigOutcome outcome;
};

Parsed Parse(const std::string& text) {
    Parsed p;
    p.outcome = ParseConfig("site.lac", text, p.config);
    return p;
}

}  // namespace

TEST(PropertyFile, LinesKeysAndValues) {
    Parsed p = Parse(kValid +
                     "  # a note\n"
                     "\n"
                     "DEBUG = Yes\n"
                     "\tLoop\t=\tyEs \n"
                     "watchfilechanges=true\n"
                     "jre.required = 1.8=x\n"
                     "Check.PreInstalled.JRE=no\n"
                     "directory=C:\\work\n"
                     "directory=\n"
                     "epr.port=5000\n");
    EXPECT_EQ(kConfigOk, p.outcome.result);
    EXPECT_TRUE(p.outcome.notices.empty());
    EXPECT_TRUE(p.config.debug);
    EXPECT_TRUE(p.config.loop);
    EXPECT_FALSE(p.config.watchfilechanges);
    EXPECT_FALSE(p.config.checkPreInstalledJre);
    EXPECT_EQ("1.8=x", p.config.jreRequired);
    EXPECT_EQ("C:\\work", p.config.processdir);  // an empty value does not clear it
    EXPECT_EQ("5000", p.config.eprPort);
    EXPECT_EQ("4009", Parse(kValid).config.eprPort);
}

TEST(PropertyFile, FirstNonEmptyProgramStays) {
    Parsed p = Parse("program=\nprogram=A\nprogram=B\nprogram64bits=X\nprogram64bits=Y\nclasspath=c\nmainclass=m\n");
    EXPECT_EQ("A", p.config.program);
    EXPECT_EQ("X", p.config.program64bits);
}

TEST(PropertyFile, AddedJvmOptionsReachOnlyFieldsWhoseKeyOccurs) {
    for (std::string order : {"jrearg=-Xms64m\njrearg.add.a=-Da=1\nJREARG.ADD.b=-Db=2\n",
                              "jrearg.add.a=-Da=1\njrearg.add.b=-Db=2\njrearg=-Xms64m\n",
                              "jrearg.add.a=-Da=1\njrearg=-Xms64m\njrearg.add.b=-Db=2\n"}) {
        SCOPED_TRACE(order);
        Parsed p = Parse(kValid + order);
        EXPECT_EQ("-Xms64m -Da=1 -Db=2 ", p.config.jrearg);
        EXPECT_EQ("", p.config.jrearg64bits);
    }
    Parsed only64 = Parse(kValid + "jrearg.add.a=-Da=1\njrearg64bits=-Xmx2g\n");
    EXPECT_EQ("", only64.config.jrearg);
    EXPECT_EQ("-Xmx2g -Da=1 ", only64.config.jrearg64bits);
}

TEST(PropertyFile, InvalidLineStopsReading) {
    Parsed p = Parse("program=A\nfoo\nclasspath=c\n");
    EXPECT_EQ(kConfigInvalidLine, p.outcome.result);
    ASSERT_EQ(1u, p.outcome.notices.size());  // no validation after it
    EXPECT_EQ((Notice{"Invalid line in config file site.lac.\nfoo", kCaption, NoticeIcon::None}), p.outcome.notices[0]);
    EXPECT_EQ("", p.config.classpath);
}

TEST(PropertyFile, UnknownKeyWarnsAndReadingGoesOn) {
    Parsed p = Parse("foo=1\na=b=c\n" + kValid);
    EXPECT_EQ(kConfigOk, p.outcome.result);
    ASSERT_EQ(2u, p.outcome.notices.size());
    EXPECT_EQ((Notice{"Invalid property in config file site.lac, foo", kCaption, NoticeIcon::None}),
              p.outcome.notices[0]);
    EXPECT_EQ("Invalid property in config file site.lac, a", p.outcome.notices[1].text);
    EXPECT_EQ("org.example.Main", p.config.mainclass);
}

TEST(PropertyFile, EprAndLoopConflict) {
    Parsed p = Parse(kValid + "epr=yes\nloop=yes\n");
    EXPECT_EQ(kConfigOk, p.outcome.result);
    ASSERT_EQ(1u, p.outcome.notices.size());
    EXPECT_EQ((Notice{"Conflicting arguments: 'epr' and 'loop'. 'epr' will be disabled.", kCaption, NoticeIcon::None}),
              p.outcome.notices[0]);
    EXPECT_FALSE(p.config.epr);
    EXPECT_TRUE(p.config.loop);
}

TEST(PropertyFile, ValidationRulesInOrder) {
    struct Rule {
        std::string text;
        const char* message;  // nullptr: valid
    };
    const Rule rules[] = {
        {"", "No 'program' property found in configuration file"},
        {"program=p\nmainclass=m\n", "No 'classpath' property found in configuration file"},
        {"program64bits=p\nclasspath=c\n", "No 'mainclass' property found in configuration file"},
        {"check.preInstalled.jre=yes\nclasspath=c\nmainclass=m\njre.install.bundle=setup.exe\n",
         "One of the properties 'jre.min.required' or 'jre.required' must be defined when checking for local JRE!"},
        {"check.preInstalled.jre=yes\njre.required=1.8*\nclasspath=c\nmainclass=m\n",
         "The property 'jre.install.bundle' must be defined when 'program' is not!"},
        {"check.preInstalled.jre=yes\njre.min.required=1.8\njre.install.bundle=setup.exe\nclasspath=c\nmainclass=m\n",
         nullptr},
    };
    for (const Rule& r : rules) {
        SCOPED_TRACE(r.text);
        Parsed p = Parse(r.text);
        if (!r.message) {
            EXPECT_EQ(kConfigOk, p.outcome.result);
            EXPECT_TRUE(p.outcome.notices.empty());
            continue;
        }
        EXPECT_EQ(kConfigMissingProperty, p.outcome.result);
        ASSERT_EQ(1u, p.outcome.notices.size());
        EXPECT_EQ((Notice{r.message, kCaption, NoticeIcon::Error}), p.outcome.notices[0]);
    }
}

TEST(PropertyFile, TextModeLineEndsAndLongLines) {
    // CR LF ends a line as LF does; a lone CR stays in the value; Ctrl-Z ends the text.
    Parsed crlf = Parse("program=p\r\nclasspath=c\r\nmainclass=m\rx\r\n\x1a garbage without equals\n");
    EXPECT_EQ(kConfigOk, crlf.outcome.result);
    EXPECT_EQ("p", crlf.config.program);
    EXPECT_EQ("m\rx", crlf.config.mainclass);

    // A line longer than any read buffer is one line, not several.
    const std::string longPath(6000, 'a');
    Parsed big = Parse(kValid + "libdir=" + longPath + "\n");
    EXPECT_EQ(kConfigOk, big.outcome.result);
    EXPECT_EQ(longPath, big.config.libdir);
}

// A NUL byte ends what is read of its line, as a C-string reader sees it: the
// value never carries a NUL into the Java command line.
TEST(PropertyFile, NulByteEndsTheLine) {
    Parsed p = Parse(kValid + std::string("jrearg=-Xms64m\0 -Dhidden=1\nlibdir=lib\n\0program=ignored\n", 55));
    EXPECT_EQ(kConfigOk, p.outcome.result);
    EXPECT_EQ("-Xms64m ", p.config.jrearg);
    EXPECT_EQ("lib", p.config.libdir);
    EXPECT_EQ(std::string::npos, p.config.jrearg.find('\0'));
    // A key cut by a NUL is a line without '='.
    Parsed cut = Parse(kValid + std::string("debug\0=yes\n", 11));
    EXPECT_EQ(kConfigInvalidLine, cut.outcome.result);
}

TEST(PropertyFile, MissingFileNotice) {
    EXPECT_EQ(
        (Notice{"Could not find file C:\\x\\site.lac.\nPlease reinstall the application.", kCaption, NoticeIcon::None}),
        ConfigFileMissingNotice("C:\\x\\site.lac"));
}

TEST(PropertyFile, TrimAndSplit) {
    std::string s = " \t\n \n\t";
    Trim(s);
    EXPECT_EQ("", s);
    s = "\r a \r";  // CR is not a blank
    Trim(s);
    EXPECT_EQ("\r a \r", s);
    std::string key, value;
    EXPECT_FALSE(SplitProperty("novalue", key, value));
    EXPECT_TRUE(SplitProperty(" = v ", key, value));
    EXPECT_EQ("", key);
    EXPECT_EQ("v", value);
}
