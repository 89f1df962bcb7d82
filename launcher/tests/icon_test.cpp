#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "icon_image.h"

using namespace launcher;

namespace {

unsigned Read16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t Read32(const std::vector<uint8_t>& b, size_t at) { return Read16(b, at) | (Read16(b, at + 2) << 16); }

}  // namespace

// The checked-in icon is what the generator makes, and holds the sizes the
// program's icon group needs at 32 bits per pixel.
TEST(LaunchIcon, CheckedInFileMatchesGenerator) {
    std::ifstream in(LAUNCHER_ICON_FILE, std::ios::binary);
    ASSERT_TRUE(in) << LAUNCHER_ICON_FILE;
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> made = MakeLaunchIcon();
    ASSERT_EQ(made.size(), file.size()) << "run launcher_make_icon to refresh resources/launch.ico";
    EXPECT_TRUE(made == file) << "run launcher_make_icon to refresh resources/launch.ico";

    ASSERT_EQ(8u, Read16(made, 4));
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(kIconSizes[i]);
        const size_t entry = 6 + 16 * i;
        const uint32_t size = static_cast<uint32_t>(kIconSizes[i]);
        EXPECT_EQ(size, made[entry]);
        EXPECT_EQ(size, made[entry + 1]);
        EXPECT_EQ(32u, Read16(made, entry + 6));
        const uint32_t bytes = Read32(made, entry + 8), offset = Read32(made, entry + 12);
        const uint32_t maskRow = (size + 31) / 32 * 4;
        EXPECT_EQ(40 + size * size * 4 + maskRow * size, bytes);
        ASSERT_LE(offset + bytes, made.size());
        EXPECT_EQ(size, Read32(made, offset + 4));      // width
        EXPECT_EQ(2 * size, Read32(made, offset + 8));  // colour and mask rows
        EXPECT_EQ(32u, Read16(made, offset + 14));
    }
}
