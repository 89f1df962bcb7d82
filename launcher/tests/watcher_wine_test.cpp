// The volume watcher: the launcher started from a drive that then disappears.
#include <chrono>
#include <thread>

#include "launcher_sandbox.h"

using launcher_test::Sandbox;
using zvtest::Wine;
namespace fs = std::filesystem;

// Wine 8 keeps answering GetVolumeInformation for a drive letter whose folder
// is gone (even once the letter itself is removed), so a launcher started as
// L:\launch.exe never sees the loss there. Started as \\?\L:\launch.exe its
// folder has no drive root, and the watcher tests the folder itself, which
// Wine does report missing.
TEST(VolumeWatcher, VanishedVolumeEndsApplicationAndLauncher) {
    Wine wine;
    Sandbox s(wine);  // the fake Java program and the log stay outside the drive
    const fs::path volume = s.root() / "volume";
    fs::create_directories(volume);
    fs::copy_file(s.app() / "launch.exe", volume / "launch.exe");
    zvtest::writeFile(volume / "launch.lac", s.expand("program={java32}\nclasspath=c\nmainclass=M\n"
                                                      "watchfilechanges=yes\nlog={root}\\launcher.log\n"));
    s.control("sleep=20000\nexit=9\n");
    wine.mapDrive('l', volume);

    zvtest::RunOptions opt;
    opt.workingDir = s.root();
    Wine::Pending launcher = wine.start("\"\\\\?\\L:\\launch.exe\" doc", opt);
    const auto started = std::chrono::steady_clock::now();
    while (s.runs().empty() && std::chrono::steady_clock::now() - started < std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(1u, s.runs().size());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the watcher has seen the folder present

    fs::remove_all(volume);  // the drive letter stays, its folder is gone
    Wine::Result r = wine.finish(launcher, std::chrono::seconds(60));
    wine.unmapDrive('l');
    ASSERT_TRUE(r.started) << r.output;
    EXPECT_EQ(0, r.exitCode);
    // The launcher did not wait for the application: had it, the run would have
    // recorded the end of its sleep before the launcher ended.
    EXPECT_FALSE(s.runs()[0].finished);

    // The application was ended too: it never got to the end of its sleep.
    std::this_thread::sleep_until(started + std::chrono::seconds(22));
    EXPECT_FALSE(s.runs()[0].finished);
    // The launcher ended at once: no entry after the start.
    const std::string log = zvtest::readFile(s.root() / "launcher.log");
    EXPECT_NE(std::string::npos, log.find("******** Executing Main Program **********\n\r\n"));
    EXPECT_EQ(std::string::npos, log.find("Exit code")) << log;
}

// On a volume that stays, the watcher lets the run end normally, and a loop's
// later runs are watched by watchers of their own.
TEST(VolumeWatcher, PresentVolumeLeavesRunsAlone) {
    Wine wine;
    Sandbox s(wine);
    s.writeLac("program={java32}\nclasspath=c\nmainclass=M\nwatchfilechanges=yes\nloop=yes\nlog=launcher.log\n");
    s.control("sleep=5200 0\nexit=4 6\n");
    Wine::Result r = s.run("", std::chrono::seconds(60));
    ASSERT_TRUE(r.started) << r.output;
    EXPECT_EQ(8000, r.exitCode);  // the second run was short
    ASSERT_EQ(2u, s.runs().size());
    EXPECT_TRUE(s.runs()[0].finished);
    EXPECT_TRUE(s.runs()[1].finished);
}
