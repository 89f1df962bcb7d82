// The toolkit's decisions that need no JVM: size checks, text made safe for
// Java strings, and what the pins hand out.
#include <gtest/gtest.h>
#include <zvjni/checked_jsize.h>
#include <zvjni/modified_utf8.h>
#include <zvjni/pinned.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

namespace {

// A read-only pin hands out const elements, so nothing is written that its
// release would drop; a read-write pin hands out writable ones.
template <typename Pin>
using DataOf = decltype(std::declval<const Pin&>().data());
static_assert(std::is_same_v<DataOf<zv::jni::Pinned<jintArray, zv::jni::Access::ReadOnly>>, const jint*>);
static_assert(std::is_same_v<DataOf<zv::jni::CriticalPinned<jshortArray, zv::jni::Access::ReadOnly>>, const jshort*>);
static_assert(std::is_same_v<DataOf<zv::jni::Pinned<jbyteArray, zv::jni::Access::ReadWrite>>, jbyte*>);

using zv::jni::fitsJavaArray;
using zv::jni::toJsize;

TEST(CheckedJsize, AcceptsExactlyTheJsizeRange) {
  EXPECT_EQ(toJsize(0), 0);
  EXPECT_EQ(toJsize(std::size_t{2147483647}), 2147483647);
  EXPECT_EQ(toJsize(std::int64_t{2147483647}), 2147483647);
  EXPECT_FALSE(toJsize(std::size_t{2147483648u}).has_value());
  EXPECT_FALSE(toJsize(std::uint64_t{1} << 32).has_value());  // would wrap to 0
  EXPECT_FALSE(toJsize(std::uint64_t{0xFFFFFFFFFFFFFFFFu}).has_value());
  EXPECT_FALSE(toJsize(-1).has_value());
  EXPECT_FALSE(toJsize(std::int64_t{-2147483648LL}).has_value());
  EXPECT_TRUE(fitsJavaArray(2147483647u));
  EXPECT_FALSE(fitsJavaArray(2147483648u));
}

TEST(ModifiedUtf8, KeepsWellFormedTextAndReplacesTheRest) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"ascii", "Premature end of input file", "Premature end of input file"},
      {"two-byte", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"three-byte", "\xE2\x82\xAC 5", "\xE2\x82\xAC 5"},
      {"four-byte becomes one mark", "a\xF0\x9F\x98\x80z", "a?z"},
      {"latin-1 byte", "caf\xE9!", "caf?!"},
      {"lone continuation", "\x80x", "?x"},
      {"the JVM's 0 character", "a\xC0\x80z", "a\xC0\x80z"},
      {"overlong two-byte", "\xC0\xAF", "??"},
      {"overlong three-byte", "\xE0\x80\xAF", "???"},
      {"cut at the end", "ab\xE2\x82", "ab??"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(zv::jni::toModifiedUtf8(c.in.c_str()), c.out);
  }
  EXPECT_EQ(zv::jni::toModifiedUtf8(nullptr), "");
}

}  // namespace
