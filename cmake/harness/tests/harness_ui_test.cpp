#include <gtest/gtest.h>
#include <zvtest/wine.h>

#include <sstream>

using zvtest::Wine;

// uidriver reads caption, text (line breaks kept), icon and buttons of the
// boxes a program shows, in order, and answers each.
TEST(UiDriver, ReadsAndAnswersMessageBoxes) {
    Wine wine;
    zvtest::UiSession ui(wine);
    zvtest::TempDir tmp;
    const std::string probe = "\"" + zvtest::winPath(wine.program("cmake/harness/zvprobe.exe")) + "\" ";
    Wine::Pending driver = wine.start("\"" + zvtest::winPath(wine.program("cmake/harness/uidriver.exe")) + "\" " +
                                      zvtest::winPath(tmp / "boxes.txt") + " 2 20000");
    Wine::Result first = wine.run(probe + "box \"Probe caption\" \"first line\nsecond line\"");
    Wine::Result second = wine.run(probe + "plainbox Plain \"no icon\"");
    Wine::Result d = wine.finish(driver, std::chrono::seconds(60));
    ASSERT_TRUE(d.started) << d.output;
    EXPECT_EQ(0, d.exitCode) << d.output;
    EXPECT_EQ(7, first.exitCode);
    EXPECT_EQ(7, second.exitCode);
    auto boxes = zvtest::readBoxes(tmp / "boxes.txt");
    ASSERT_EQ(2u, boxes.size());
    EXPECT_EQ("Probe caption", boxes[0].caption);
    EXPECT_EQ("first line\nsecond line", boxes[0].text);
    EXPECT_TRUE(boxes[0].icon);
    EXPECT_EQ("OK", boxes[0].buttons);
    EXPECT_EQ("Plain", boxes[1].caption);
    EXPECT_EQ("no icon", boxes[1].text);
    EXPECT_FALSE(boxes[1].icon);
    // A message box has no other static text and no progress bar; its place is read.
    EXPECT_EQ("", boxes[0].statics);
    EXPECT_EQ("", boxes[0].progress);
    long left, top, right, bottom, width, height;
    std::istringstream rect(boxes[0].rect);
    ASSERT_TRUE(rect >> left >> top >> right >> bottom >> width >> height) << boxes[0].rect;
    EXPECT_LT(left, right);
    EXPECT_EQ(1024, width);
}
