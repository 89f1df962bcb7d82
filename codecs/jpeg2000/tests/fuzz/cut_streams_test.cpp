// The decoder over a fixed table of damaged codestreams, as the decode
// fuzzer meets them at random: small streams cut at every byte, with every
// main-header byte inverted, and with bytes of their tile data replaced by
// a marker prefix. Whatever the damage, the call returns 1, writes only the
// elements its result names, and either decodes or says why it did not.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../fake_peers.h"
#include "../image_fixtures.h"

using namespace zv::j2k;
using namespace zv::j2k::test;

namespace {

constexpr int8_t kUntouched8 = 0x5a;
constexpr int16_t kUntouched16 = 0x5a5a;
constexpr int32_t kUntouched32 = 0x5a5a5a5a;

struct Stream {
  const char* name;
  std::vector<uint8_t> bytes;
  size_t mainHeaderEnd = 0;  // the first SOT marker
};

std::vector<int> pattern(size_t n, int modulus, int step) {
  std::vector<int> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<int>(i * step % modulus) - (modulus > 256 ? 2048 : 0);
  return v;
}

std::vector<Stream> streams() {
  std::vector<Stream> out;
  {
    auto image = makeImage({{16, 12, 8, false, pattern(16 * 12, 256, 37)}});
    LibraryEncoding e;
    e.resolutions = 2;
    e.layers = 2;
    e.sopAndEph = true;
    e.tileSide = 8;
    out.push_back({"gray 8, four tiles, two layers, SOP and EPH", libraryEncode(*image, e)});
  }
  {
    auto image = makeImage({{12, 10, 8, false, pattern(120, 256, 11)},
                            {12, 10, 8, false, pattern(120, 256, 53)},
                            {12, 10, 8, false, pattern(120, 256, 97)}});
    LibraryEncoding e;
    e.resolutions = 2;
    out.push_back({"colour, one tile", libraryEncode(*image, e)});
  }
  {
    auto image = makeImage({{10, 9, 12, true, pattern(90, 4096, 301)}});
    LibraryEncoding e;
    e.resolutions = 3;
    e.layers = 3;
    out.push_back({"gray 12 signed, three layers", libraryEncode(*image, e)});
  }
  for (Stream& s : out) {
    const uint8_t sot[] = {0xFF, 0x90};
    s.mainHeaderEnd = static_cast<size_t>(std::search(s.bytes.begin(), s.bytes.end(), sot, sot + 2) - s.bytes.begin());
  }
  return out;
}

struct Outcome {
  bool decoded = false;
  size_t count = 0;
};

// One decoder call as the JNI layer makes it, over output arrays of `length`
// elements each, checked for what it may write.
Outcome decodeChecked(const std::vector<uint8_t>& bytes, size_t length) {
  FakeDecoderPeer peer;
  peer.compressedStream = bytes;
  peer.image8.assign(length, kUntouched8);
  peer.image16.assign(length, kUntouched16);
  peer.image24.assign(length, kUntouched32);
  CollectingReport report;
  const auto argv = argvOf({});
  DecoderPlan plan = planDecoding(static_cast<int>(argv.size()), argv.data(), {0, -1}, report);
  EXPECT_EQ(plan.status, 0);
  const DecodeResult result =
      decodeImage(plan, peer.compressedStream.data(), peer.compressedStream.size(), peer.lengths(), report);
  Outcome o;
  o.decoded = result.image != nullptr;
  if (!o.decoded) {
    // A failure always says why, and leaves every array alone.
    EXPECT_NE(report.errors, "");
    EXPECT_NE(report.stdErr.find("ERROR -> j2k_to_image: failed to decode image!\n"), std::string::npos);
    EXPECT_EQ(peer.image8, std::vector<int8_t>(length, kUntouched8));
    EXPECT_EQ(peer.image16, std::vector<int16_t>(length, kUntouched16));
    EXPECT_EQ(peer.image24, std::vector<int32_t>(length, kUntouched32));
    return o;
  }
  o.count = result.count;
  EXPECT_LE(result.count, peer.lengths().of(result.target));
  storeDecodedImage(result, peer.array(result.target), peer.lengths().of(result.target), report);
  // Past the count nothing is written; the arrays not named are left alone.
  const size_t n = std::min(result.count, length);
  const auto tail8 =
      std::count(peer.image8.begin() + (result.target == TargetArray::kImage8 ? n : 0), peer.image8.end(), kUntouched8);
  const auto tail16 = std::count(peer.image16.begin() + (result.target == TargetArray::kImage16 ? n : 0),
                                 peer.image16.end(), kUntouched16);
  const auto tail24 = std::count(peer.image24.begin() + (result.target == TargetArray::kImage24 ? n : 0),
                                 peer.image24.end(), kUntouched32);
  EXPECT_EQ(size_t(tail8), length - (result.target == TargetArray::kImage8 ? n : 0));
  EXPECT_EQ(size_t(tail16), length - (result.target == TargetArray::kImage16 ? n : 0));
  EXPECT_EQ(size_t(tail24), length - (result.target == TargetArray::kImage24 ? n : 0));
  return o;
}

TEST(DamagedStreams, WholeStreamsDecode) {
  for (Stream& s : streams()) {
    SCOPED_TRACE(s.name);
    ASSERT_FALSE(s.bytes.empty());
    ASSERT_LT(s.mainHeaderEnd, s.bytes.size());
    const Outcome o = decodeChecked(s.bytes, 1024);
    EXPECT_TRUE(o.decoded);
  }
}

// Every cut, the end-of-codestream marker included: the library reads in
// its strict mode, so a cut stream is refused with a reason, never returned
// as a whole image.
TEST(DamagedStreams, CutAtEveryByte) {
  for (const Stream& s : streams()) {
    const Outcome whole = decodeChecked(s.bytes, 1024);
    ASSERT_TRUE(whole.decoded) << s.name;
    for (size_t cut = 0; cut < s.bytes.size(); ++cut) {
      SCOPED_TRACE(::testing::Message() << s.name << ", cut at " << cut << " of " << s.bytes.size());
      const std::vector<uint8_t> bytes(s.bytes.begin(), s.bytes.begin() + static_cast<long>(cut));
      EXPECT_FALSE(decodeChecked(bytes, whole.count + 16).decoded);
    }
  }
}

// Every main-header byte inverted (sizes, tiles, components, coding
// parameters), and the tile data with bytes turned into 0xFF, which the
// library reads as marker prefixes.
TEST(DamagedStreams, CorruptedHeadersAndData) {
  for (const Stream& s : streams()) {
    const Outcome whole = decodeChecked(s.bytes, 1024);
    ASSERT_TRUE(whole.decoded) << s.name;
    for (size_t at = 0; at < s.bytes.size(); ++at) {
      SCOPED_TRACE(::testing::Message() << s.name << ", byte " << at);
      std::vector<uint8_t> bytes = s.bytes;
      if (at < s.mainHeaderEnd) {
        bytes[at] ^= 0xFF;
        decodeChecked(bytes, whole.count + 16);
      } else if (at % 3 == 0) {
        bytes[at] = 0xFF;
        const Outcome o = decodeChecked(bytes, whole.count + 16);
        if (o.decoded) {
          EXPECT_EQ(o.count, whole.count);
        }
      }
    }
  }
}

}  // namespace
