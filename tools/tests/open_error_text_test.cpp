#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "open_error_text.h"

using zv::tools::FormatOpenError;
using zv::tools::kOpenErrorBufferSize;

namespace {

std::string format(const std::string& target) {
    // Bytes past the buffer's end are watched: the text must never reach them.
    struct {
        char buffer[kOpenErrorBufferSize];
        char guard[16];
    } area;
    std::memset(&area, 'G', sizeof area);
    FormatOpenError(area.buffer, target.c_str());
    for (char g : area.guard) EXPECT_EQ('G', g);
    EXPECT_NE(nullptr, std::memchr(area.buffer, '\0', sizeof area.buffer));
    return area.buffer;
}

TEST(OpenErrorText, NamesTheTargetAsGiven) {
    EXPECT_EQ("Error opening C:\\scans\\no such file.pdf", format("C:\\scans\\no such file.pdf"));
    // Quotes, percent signs and shell metacharacters are text, not format directives.
    EXPECT_EQ("Error opening \"a %s %n & b;c\"", format("\"a %s %n & b;c\""));
    EXPECT_EQ("Error opening ", format(""));
}

TEST(OpenErrorText, LongTargetIsCutToTheBuffer) {
    const std::string prefix = "Error opening ";
    for (std::size_t length :
         {kOpenErrorBufferSize - prefix.size() - 1, kOpenErrorBufferSize - prefix.size(), std::size_t{40000}}) {
        SCOPED_TRACE(length);
        std::string target(length, 'x');
        target.back() = 'y';
        const std::string text = format(target);
        const std::string whole = prefix + target;
        EXPECT_EQ(whole.substr(0, kOpenErrorBufferSize - 1), text);
    }
}

}  // namespace
