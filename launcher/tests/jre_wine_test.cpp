// The Java runtime check under Wine, with registry fixtures in the test
// prefix. The x86_64 test build lists subkeys in the 64-bit view, like values;
// fixtures in the 32-bit view stand as decoys that must not be read.
#include "launcher_sandbox.h"

using launcher_test::Sandbox;
using launcher_test::SetJavaRegistry;
using zvtest::Wine;
namespace fs = std::filesystem;

namespace {

// A runtime home with a javaw.exe that records its runs with the sandbox's fake.
void MakeRuntime(const Wine& wine, const Sandbox& s, const std::string& name) {
    const fs::path bin = s.root() / name / "bin";
    fs::create_directories(bin);
    fs::copy_file(wine.program("launcher/fakejava.exe"), bin / "javaw.exe");
    zvtest::writeFile(bin / "fakejava.ctl", "record=" + zvtest::winPath(s.jre() / "fakejava.rec") + "\nexit=0\n");
}

const char kSoft64[] = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\Java Runtime Environment";
const char kSoft32[] = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\JavaSoft\\Java Runtime Environment";

// A .reg string value: backslashes doubled.
std::string RegText(const std::string& s) {
    std::string out;
    for (char c : s) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return "\"" + out + "\"";
}

std::string Home(const char* view, const std::string& version, const std::string& folder) {
    return std::string(view) + "\\" + version + "]\r\n\"JavaHome\"=" + RegText(folder) + "\r\n\r\n";
}

struct JreCase {
    const char* name;
    std::string properties;  // the runtime check's properties
    std::string registry;    // .reg lines
    std::string program;     // the program that runs (placeholders expanded)
    std::string entry;       // a log entry (placeholders expanded)
};

}  // namespace

TEST(JreCheck, RegistryFixturesInBothViews) {
    const std::string current64 = std::string(kSoft64) + "]\r\n\"CurrentVersion\"=\"1.8\"\r\n\r\n";
    const std::string decoy32 =
        std::string(kSoft32) + "]\r\n\"CurrentVersion\"=\"1.5\"\r\n\r\n" + Home(kSoft32, "1.5", "{root}\\jre15");
    const JreCase cases[] = {
        {"lowest version: values through the 64-bit view", "jre.min.required=1.8\n",
         current64 + Home(kSoft64, "1.8", "{root}\\jre18") + decoy32, "{root}\\jre18\\bin\\javaw.exe",
         "Path = {root}\\jre18"},
        {"lowest version too high", "jre.min.required=11\n", current64 + Home(kSoft64, "1.8", "{root}\\jre18"),
         "{java32}", "Major version is too low: 1"},
        {"the '*' form takes the first subkey that fits", "jre.required=1.8*\n",
         Home(kSoft64, "1.7", "{root}\\jre17") + Home(kSoft64, "1.8", "{root}\\jre18") +
             Home(kSoft64, "1.8.0_251", "{root}\\jre8u251"),
         "{root}\\jre18\\bin\\javaw.exe", "RegEnumKeyEx() found: 1.7"},
        {"a version value that is not a string", "jre.min.required=1.8\n",
         std::string(kSoft64) + "]\r\n\"CurrentVersion\"=dword:00000008\r\n\r\n" +
             Home(kSoft64, "1.8", "{root}\\jre18"),
         "{java32}",
         "RegQueryString(): the value CurrentVersion of SOFTWARE\\JavaSoft\\Java Runtime Environment is not a "
         "string; taken as not found"},
        {"an over-long home counts as not found", "jre.required=1.8\n",
         Home(kSoft64, "1.8", "{root}\\" + std::string(1100, 'h')), "{java32}",
         "RegQueryString(): the value JavaHome of SOFTWARE\\JavaSoft\\Java Runtime Environment\\1.8 is longer than "
         "1023 bytes; taken as not found"},
        {"a home of 1023 bytes and its terminator is read whole", "jre.required=1.8\n",
         Home(kSoft64, "1.8", std::string(1023, 'h')), "{java32}",
         "FindJre(): no runtime at " + std::string(1023, 'h') + "\\bin\\javaw.exe"},
        {"a registered home without javaw.exe", "jre.required=1.8\n", Home(kSoft64, "1.8", "{root}\\gone"), "{java32}",
         "FindJre(): no runtime at {root}\\gone\\bin\\javaw.exe"},
    };
    Wine wine;
    for (const JreCase& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox s(wine);
        MakeRuntime(wine, s, "jre18");
        MakeRuntime(wine, s, "jre15");
        SetJavaRegistry(wine, s, c.registry);
        s.writeLac("program={java32}\nclasspath=c\nmainclass=M\nlog=launcher.log\ncheck.preInstalled.jre=yes\n" +
                   c.properties);
        s.control("exit=0\n");
        Wine::Result r = s.run("doc");
        ASSERT_TRUE(r.started) << r.output;
        EXPECT_EQ(0, r.exitCode);
        ASSERT_EQ(1u, s.runs().size()) << s.log();
        EXPECT_EQ(s.expand("\"" + c.program + "\" "), s.runs()[0].cmdline.substr(0, s.expand(c.program).size() + 3));
        EXPECT_NE(std::string::npos, s.log().find(s.expand(c.entry) + "\r\n")) << s.log();
    }
    Sandbox s(wine);
    SetJavaRegistry(wine, s, "");
}
