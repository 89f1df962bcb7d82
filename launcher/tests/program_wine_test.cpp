// The delivered program's form: a GUI program for x86 (and the x86_64 test
// build) with its manifest, icon group and version block.
#include <cstdint>

#include "launcher_sandbox.h"

using zvtest::Wine;
namespace fs = std::filesystem;

namespace {

uint32_t Read(const std::string& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b.at(at + i));
    return v;
}

struct Build {
    const char* name;
    uint32_t machine;
};

}  // namespace

TEST(LaunchProgram, GuiProgramWithResourcesInBothBuilds) {
    Wine wine;
    zvtest::TempDir tmp;
    const Build builds[] = {{"ZV_WIN32_DIR", 0x14c}, {"ZV_WIN64_DIR", 0x8664}};
    for (const Build& b : builds) {
        SCOPED_TRACE(b.name);
        const fs::path exe = fs::path(zvtest::setting(b.name)) / "launcher" / "launch.exe";
        const std::string image = zvtest::readFile(exe);
        ASSERT_GT(image.size(), 0x40u) << exe;
        const size_t pe = Read(image, 0x3c, 4);
        ASSERT_EQ(std::string("PE\0\0", 4), image.substr(pe, 4));
        EXPECT_EQ(b.machine, Read(image, pe + 4, 2));
        EXPECT_EQ(2u, Read(image, pe + 24 + 68, 2));  // subsystem: Windows GUI

        const fs::path report = tmp / (std::string(b.name) + ".txt");
        Wine::Result r = wine.run("\"" + zvtest::winPath(wine.program("launcher/resprobe.exe")) + "\" \"" +
                                  zvtest::winPath(exe) + "\" \"" + zvtest::winPath(report) + "\"");
        ASSERT_TRUE(r.started) << r.output;
        ASSERT_EQ(0, r.exitCode) << r.output;
        const std::string text = zvtest::readFile(report);
        EXPECT_NE(std::string::npos, text.find("version=4.1.0.2 4.1.0.0\n")) << text;
        EXPECT_NE(std::string::npos, text.find("FileDescription=Bootwright\n")) << text;
        EXPECT_NE(std::string::npos, text.find("InternalName=Bootwright\n")) << text;
        EXPECT_NE(std::string::npos,
                  text.find("icons=128x128x32 96x96x32 80x80x32 72x72x32 64x64x32 48x48x32 32x32x32 16x16x32\n"))
            << text;
        EXPECT_NE(std::string::npos, text.find("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"))
            << text;
    }
}
