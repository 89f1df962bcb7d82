#include <gtest/gtest.h>
#include <zvtest/wine.h>

#include <string>
#include <vector>

#include "file_association.h"

using zvtest::Wine;
using zvtest_tools::FileAssociation;

namespace {

// A document the shell cannot open gets one warning box naming it, and the
// exit code stays 0; a document it opens gets none (its run comes first, so a
// box of its own would be the first one recorded).
TEST(ShellOpen, WarnsWhenTheShellCannotOpen) {
    Wine wine;
    zvtest::UiSession ui(wine);
    zvtest::TempDir tmp;
    FileAssociation association(wine, ".zvtestdoc", tmp / "record.txt");
    zvtest::writeFile(tmp / "opens.zvtestdoc", "x");
    zvtest::writeFile(tmp / "unregistered; kind.zvnoassoc", "x");
    const std::vector<std::string> failing = {
        zvtest::winPath(tmp / "no such file.pdf"),
        "\"" + zvtest::winPath(tmp / "unregistered; kind.zvnoassoc") + "\"",
    };

    Wine::Pending driver =
        wine.start("\"" + zvtest::winPath(wine.program("cmake/harness/uidriver.exe")) + "\" " +
                   zvtest::winPath(tmp / "boxes.txt") + " " + std::to_string(failing.size()) + " 60000");
    Wine::Options options;
    options.timeout = std::chrono::seconds(60);
    Wine::Result opened =
        wine.run(zvtest_tools::shellopenCommand(wine, zvtest::winPath(tmp / "opens.zvtestdoc")), options);
    EXPECT_EQ(0, opened.exitCode) << opened.output;
    EXPECT_EQ(zvtest::winPath(tmp / "opens.zvtestdoc") + "\n", zvtest_tools::waitForRecord(tmp / "record.txt"));
    for (const std::string& text : failing) {
        Wine::Result r = wine.run(zvtest_tools::shellopenCommand(wine, text), options);
        EXPECT_TRUE(r.started && !r.timedOut) << text << "\n" << r.output;
        EXPECT_EQ(0, r.exitCode) << text;
    }
    Wine::Result d = wine.finish(driver, std::chrono::seconds(120));
    EXPECT_EQ(0, d.exitCode) << d.output;

    const auto boxes = zvtest::readBoxes(tmp / "boxes.txt");
    ASSERT_EQ(failing.size(), boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE(failing[i]);
        EXPECT_EQ("ShellExecute", boxes[i].caption);
        EXPECT_EQ("Error opening " + failing[i], boxes[i].text);
        EXPECT_TRUE(boxes[i].icon);
        EXPECT_EQ("OK", boxes[i].buttons);
    }
}

}  // namespace
