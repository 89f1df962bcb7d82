#include <gtest/gtest.h>
#include <zvtest/wine.h>

#include <string>

#include "file_association.h"

using zvtest::Wine;
using zvtest_tools::FileAssociation;

namespace {

// The associated program receives the document exactly as named: blanks,
// ";", "&" and "^" reach it untouched, with or without the caller's quotes,
// however many blanks follow the program name.
TEST(ShellOpen, HandsTheDocumentToItsAssociatedProgramVerbatim) {
    Wine wine;
    zvtest::TempDir tmp;
    FileAssociation association(wine, ".zvtestdoc", tmp / "record.txt");
    const std::string plain = zvtest::winPath(tmp / "scan.zvtestdoc");
    const std::string awkward = zvtest::winPath(tmp / "folder with space" / "scan; v2 & a^b.zvtestdoc");
    zvtest::writeFile(tmp / "scan.zvtestdoc", "x");
    zvtest::writeFile(tmp / "folder with space" / "scan; v2 & a^b.zvtestdoc", "x");
    struct Case {
        std::string text, blanks, document;
    };
    const Case cases[] = {
        {plain, " ", plain},
        {plain, "  \t ", plain},
        {"\"" + awkward + "\"", " ", awkward},
        {awkward, " ", awkward},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::error_code ec;
        zvtest::fs::remove(tmp / "record.txt", ec);
        Wine::Result r = wine.run(zvtest_tools::shellopenCommand(wine, c.text, c.blanks));
        ASSERT_TRUE(r.started) << r.output;
        EXPECT_EQ(0, r.exitCode);
        EXPECT_EQ(c.document + "\n", zvtest_tools::waitForRecord(tmp / "record.txt"));
    }
}

}  // namespace
