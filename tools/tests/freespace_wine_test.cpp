#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <zvtest/wine.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "free_megabytes.h"

using zvtest::Wine;

namespace {

// One freespace run: its exit code and what it wrote to each stream. The
// streams are told apart by running it twice more through cmd with one of
// them sent to NUL.
struct Outcome {
    int32_t exitCode = 0;
    std::string out, err;
};

// A text with each run of digits replaced by '#': the free space may change
// between runs while other programs write to the disk, the streams it goes to
// may not.
std::string Shape(const std::string& text) {
    std::string shape;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            shape += text[i];
        } else if (i == 0 || !std::isdigit(static_cast<unsigned char>(text[i - 1]))) {
            shape += '#';
        }
    }
    return shape;
}

Outcome runFreespace(const Wine& wine, const std::string& arguments) {
    const std::string program = "\"" + zvtest::winPath(wine.program("tools/freespace.exe")) + "\"";
    const std::string commandLine = program + arguments;
    Outcome o;
    Wine::Result direct = wine.run(commandLine);
    EXPECT_TRUE(direct.started) << direct.output;
    o.exitCode = direct.exitCode;
    Wine::Result out = wine.run("cmd /c \"" + commandLine + " 2>NUL\"");
    Wine::Result err = wine.run("cmd /c \"" + commandLine + " 1>NUL\"");
    EXPECT_TRUE(out.started && err.started);
    o.out = out.output;
    o.err = err.output;
    EXPECT_EQ(Shape(direct.output), Shape(o.out + o.err)) << direct.output << " | " << o.out << " | " << o.err;
    return o;
}

// What the host reports for a folder, through the same rules.
int hostFreeMegabytes(const zvtest::fs::path& folder) {
    struct statvfs s {};
    if (statvfs(folder.c_str(), &s) != 0) throw std::runtime_error("statvfs failed on " + folder.string());
    return zv::tools::FreeMegabytesFromBytes(std::uint64_t{s.f_bavail} * s.f_frsize,
                                             std::uint64_t{s.f_bfree} * s.f_frsize);
}

TEST(Freespace, WrongArgumentCountPrintsUsage) {
    Wine wine;
    const std::string usage = "usage " + zvtest::winPath(wine.program("tools/freespace.exe")) + " <filename>";
    for (const char* arguments : {"", " Z:\\ Z:\\tmp", " \"Z:\\a b\" c d"}) {
        SCOPED_TRACE(arguments);
        Outcome o = runFreespace(wine, arguments);
        EXPECT_EQ(-1, o.exitCode);
        EXPECT_EQ("", o.out);
        EXPECT_EQ(usage, o.err);
    }
}

TEST(Freespace, MissingFolderOrVolumePrintsMinusOne) {
    Wine wine;
    zvtest::TempDir tmp;
    for (std::string path : {zvtest::winPath(tmp / "no such folder"), std::string("\\\\zvnohost.invalid\\share\\"),
                             std::string("\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\")}) {
        SCOPED_TRACE(path);
        Outcome o = runFreespace(wine, " \"" + path + "\"");
        EXPECT_EQ(0, o.exitCode);
        EXPECT_EQ("-1", o.out);
        EXPECT_EQ("", o.err);
    }
}

// The figure matches what the host reports for the same folder, within what
// other processes may write meanwhile.
TEST(Freespace, MatchesTheHostsFreeSpace) {
    constexpr int kToleranceMb = 64;
    Wine wine;
    zvtest::TempDir tmp;
    zvtest::fs::create_directories(tmp / "folder with space");
    // The argument as written on the command line, and the host's folder.
    const std::pair<std::string, zvtest::fs::path> cases[] = {
        {"\"" + zvtest::winPath(tmp / "folder with space") + "\"", tmp / "folder with space"},
        {"C:\\", wine.prefix() / "drive_c"},
    };
    for (const auto& [argument, hostPath] : cases) {
        SCOPED_TRACE(argument);
        const int before = hostFreeMegabytes(hostPath);
        Outcome o = runFreespace(wine, " " + argument);
        const int after = hostFreeMegabytes(hostPath);
        EXPECT_EQ(0, o.exitCode);
        EXPECT_EQ("", o.err);
        ASSERT_FALSE(o.out.empty());
        ASSERT_EQ(std::string::npos, o.out.find_first_not_of("0123456789")) << o.out;
        const long long printed = std::stoll(o.out);
        EXPECT_GE(printed, std::min(before, after) - kToleranceMb);
        EXPECT_LE(printed, std::max(before, after) + kToleranceMb);
    }
}

}  // namespace
