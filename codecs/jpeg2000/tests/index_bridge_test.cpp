// The encoder's codestream index: the packed index handed to the peer, the
// text index file with its messages, and a stream that fits only without the
// packet lengths the index is read from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fake_peers.h"

using namespace zv::j2k;
using namespace zv::j2k::test;
namespace fs = std::filesystem;

namespace {

FakeEncoderPeer peerOf(int width, int height) {
  FakeEncoderPeer peer;
  peer.pixels = {width, height, 8};
  peer.image8.resize(size_t(width) * size_t(height));
  uint32_t state = 5;
  for (size_t i = 0; i < peer.image8.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    peer.image8[i] = static_cast<uint8_t>((i % size_t(width)) * 3 + (i / size_t(width)) * 5 + (state >> 30));
  }
  return peer;
}

TEST(EncoderIndex, PackedIndexAndTextIndexFile) {
  FakeEncoderPeer peer = peerOf(64, 48);
  const fs::path file = fs::path(::testing::TempDir()) / "encoder_index.idx";
  CollectingReport r;
  long long length = 0;
  encodeWith({"-SOP", "-EPH", "-n", "3", "-x", file.string()}, peer, r, &length);
  ASSERT_GT(length, 0) << r.errors;
  // One tile, component and layer, 3 resolutions: S = 4 x (8 x 3 + 4 + 4) + 57 = 185.
  ASSERT_TRUE(peer.indexStored);
  ASSERT_EQ(peer.compressedIndex.size(), 186u);
  EXPECT_EQ(peer.compressedIndex[0], 1);
  EXPECT_EQ(r.stdErr, "\nGenerated index file " + file.string() + "\n");
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str().rfind("64 48\n0\n64 48\n1 1\n1\n1\n2\n", 0), 0u) << text.str();
  EXPECT_NE(text.str().find("\n" + std::to_string(length) + "\n"), std::string::npos);
  fs::remove(file);

  CollectingReport failed;
  const std::string missing = (fs::path(::testing::TempDir()) / "no-such-folder" / "x.idx").string();
  encodeWith({"-n", "3", "-x", missing}, peer, failed, &length);
  EXPECT_GT(length, 0);
  EXPECT_EQ(failed.stdErr, "\nfailed to open index file [" + missing +
                               "] for writing\nFailed to output index file into [" + missing + "]\n");
}

// With many tile-parts of small packets the library's output budget, less
// the room its PLT segments take, is too small; without them the stream fits.
TEST(EncoderIndex, AStreamThatFitsOnlyWithoutPacketLengthsIsIndexedFromItsPacketHeaders) {
  FakeEncoderPeer peer = peerOf(54, 52);
  CollectingReport r;
  long long length = 0;
  const std::vector<uint8_t> stream = encodeWith(
      {"-SOP", "-EPH", "-p", "CPRL", "-TP", "L", "-b", "4,4", "-c", "[16,16],[8,8],[4,4]", "-n", "4", "-r", "40,20,1"},
      peer, r, &length);
  ASSERT_GT(length, 0) << r.errors;
  EXPECT_EQ(r.errors, "");  // the failed attempt's texts are dropped
  EXPECT_EQ(r.messages, "tile number 1 / 1\n");
  EXPECT_TRUE(peer.indexStored);
  EXPECT_GT(peer.compressedIndex.size(), 1u);
  EXPECT_EQ(r.stdOut, "C: after opj_encode_with_info\n");
}

}  // namespace
