// The encoder and decoder drivers over in-memory peers: the image built from
// the Java pixels, the default comment and resolutions, the Digital Cinema
// modes, the clamp table, the trace cap, the colour packing, and the faults
// reported instead of passed on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "core/decoder_options.h"
#include "core/encode_limits.h"
#include "core/file_io.h"
#include "core/format_names.h"
#include "core/memory_stream.h"
#include "core/sample_transfer.h"
#include "fake_peers.h"
#include "image_fixtures.h"

using namespace zv::j2k;
using namespace zv::j2k::test;
namespace fs = std::filesystem;

namespace {

bool contains(const std::vector<uint8_t>& bytes, const std::string& text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

int runDecode(const std::vector<std::string>& args, DecoderFields fields, FakeDecoderPeer& peer, CollectingReport& r) {
  return decodeWith(args, fields, peer, r);
}

TEST(JavaImage, PrecisionIsTheSignificantBitsOfTheLargestSample) {
  struct Case {
    int depth;
    std::vector<int> samples;
    unsigned components;
    std::vector<unsigned> precisions;
  };
  const std::vector<Case> cases = {
      {8, {0, 0, 0, 0}, 1, {1}},
      {8, {1, 255, 3, 0}, 1, {8}},
      {16, {4095, 1, 2, 3}, 1, {12}},
      {16, {4096, 1, 2, 3}, 1, {13}},
      {16, {65535, 0, 0, 0}, 1, {16}},
      {12, {4095, 1, 2, 3}, 1, {1}},
      // Colour goes through the colour transform: one precision, the widest.
      {24, {0x00ff0301, 0x7f, 0, 0}, 3, {8, 8, 8}},
      {32, {0x00ffffff, 0, 0, 0}, 3, {1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    EncoderOptions o;
    std::vector<uint8_t> b;
    std::vector<uint16_t> s;
    std::vector<uint32_t> i;
    for (int v : c.samples) {
      b.push_back(static_cast<uint8_t>(v));
      s.push_back(static_cast<uint16_t>(v));
      i.push_back(static_cast<uint32_t>(v));
    }
    JavaPixels px{2, 2, c.depth, b.data(), b.size(), s.data(), s.size(), i.data(), i.size()};
    ImagePtr image = javaImageToJ2KImage(o, px);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->numcomps, c.components);
    for (unsigned k = 0; k < c.components; ++k) EXPECT_EQ(image->comps[k].prec, c.precisions[k]) << k;
    if (c.depth == 12) {
      EXPECT_EQ(image->comps[0].data[0], 0);
    }
  }

  // Gray geometry on the reference grid, and pixel arrays shorter than the
  // image. Sub-sampled from an offset that is not a multiple of the step, the
  // component's samples start at the next multiple (column 3 = 6 / 2, row 1 =
  // 3 / 3) and the image ends one past the last of them, so that the
  // component, ceil(x1 / dx) - ceil(x0 / dx) across, holds them all.
  EncoderOptions o;
  o.parameters.subsampling_dx = 2;
  o.parameters.subsampling_dy = 3;
  o.parameters.image_offset_x0 = 5;
  o.parameters.image_offset_y0 = 1;
  std::vector<uint8_t> few = {7, 9};
  JavaPixels px{4, 3, 8, few.data(), few.size(), nullptr, 0, nullptr, 0};
  ImagePtr image = javaImageToJ2KImage(o, px);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->x0, 5u);
  EXPECT_EQ(image->x1, (3u + 3u) * 2u + 1u);
  EXPECT_EQ(image->y1, (1u + 2u) * 3u + 1u);
  EXPECT_EQ((image->x1 + 1) / 2 - (image->x0 + 1) / 2, 4u);
  EXPECT_EQ((image->y1 + 2) / 3 - (image->y0 + 2) / 3, 3u);
  EXPECT_EQ(image->comps[0].data[1], 9);
  EXPECT_EQ(image->comps[0].data[11], 0);
  // An offset that is a multiple of the step: the image ends where it always did.
  o.parameters.image_offset_x0 = 4;
  o.parameters.image_offset_y0 = 3;
  image = javaImageToJ2KImage(o, px);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->x1, 4u + 3u * 2u + 1u);
  EXPECT_EQ(image->y1, 3u + 2u * 3u + 1u);

  JavaPixels empty{0, 3, 8, few.data(), few.size(), nullptr, 0, nullptr, 0};
  EXPECT_FALSE(javaImageToJ2KImage(o, empty));
}

TEST(Encoder, DefaultCommentResolutionsAndShortStream) {
  FakeEncoderPeer peer;
  peer.pixels = {16, 16, 8};
  peer.image8.assign(256, 0);
  for (size_t i = 0; i < 256; ++i) peer.image8[i] = static_cast<uint8_t>(i);
  CollectingReport r;
  const auto codestream = encodeWith({}, peer, r);
  ASSERT_FALSE(codestream.empty()) << r.errors;
  EXPECT_TRUE(contains(codestream, std::string("Created by opjbridge version ") + opj_version()));
  EXPECT_EQ(r.messages.rfind("runEncoder(): the image is too small for 6 resolutions; encoding it with 5\n", 0), 0u)
      << r.messages;
  EXPECT_EQ(r.stdErr, "\n");
  EXPECT_EQ(r.stdOut, "C: after opj_encode_with_info\n");
  EXPECT_TRUE(peer.indexStored);
  // One tile, component and layer, 5 resolutions of one precinct: 265 bytes and the closing 0.
  ASSERT_EQ(peer.compressedIndex.size(), 266u);
  EXPECT_EQ(peer.compressedIndex.front(), 1);
  EXPECT_EQ(peer.compressedIndex.back(), 0);

  // An explicit -n is the caller's choice: the library refuses it.
  CollectingReport refused;
  long long result = 0;
  encodeWith({"-n", "6"}, peer, refused, &result);
  EXPECT_EQ(result, -1);
  EXPECT_NE(refused.errors.find("Number of resolutions is too high"), std::string::npos);
  EXPECT_EQ(refused.stdErr, "\nfailed to encode image\n");

  CollectingReport comment;
  EXPECT_TRUE(contains(encodeWith({"-C", "hello there"}, peer, comment), "hello there"));

  // A "compressedStream" shorter than the codestream: -1, never a cut stream.
  peer.compressedStream.assign(10, 0xAB);
  CollectingReport shortStream;
  encodeWith({}, peer, shortStream, &result);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(shortStream.errors, "too short\n");
  EXPECT_EQ(peer.compressedStream, std::vector<uint8_t>(10, 0xAB));
}

// The Java objects of the refusal table: 8-bit gray 32x32 (full range), 16-bit gray
// 24x20 (a ramp up to 46000), 12-bit gray 48x20 (all 4095, in "image16"), colour 64x48.
FakeEncoderPeer refusalPeer(int depth) {
  FakeEncoderPeer peer;
  if (depth == 8) {
    peer.pixels = {32, 32, 8};
    for (int i = 0; i < 32 * 32; ++i) peer.image8.push_back(static_cast<uint8_t>(i * 37));
  } else if (depth == 16) {
    peer.pixels = {24, 20, 16};
    for (int i = 0; i < 24 * 20; ++i) peer.image16.push_back(static_cast<uint16_t>(i * 97));
  } else if (depth == 12) {
    peer.pixels = {48, 20, 16};
    for (int i = 0; i < 48 * 20; ++i) peer.image16.push_back(4095);
  } else {
    peer.pixels = {64, 48, 24};
    for (int i = 0; i < 64 * 48; ++i) peer.image24.push_back(static_cast<uint32_t>(i * 2654435761u) & 0xffffff);
  }
  return peer;
}

// Every refusal: -1, the texts, and the Java object's arrays untouched.
TEST(Encoder, RefusalsLeaveThePeerAlone) {
  struct Case {
    int depth;
    std::vector<std::string> args;
    std::string err;             // standard error, exactly
    std::string error;           // in logError
    size_t pixels = ~size_t{0};  // the selected array cut to this length
  };
  const std::string failed = "\nfailed to encode image\n";
  const std::string unloaded = "\nUnable to load image\n";
  const std::vector<Case> cases = {
      {8, {"-h"}, "", ""},
      {8, {"-F", "x"}, "ERROR -> Command line not valid\n", ""},
      {8, {"-ROI", "c=1,U=2"}, failed, "region of interest names component 1"},
      {8, {"-d", "0,1", "-s", "1,64", "-t", "12,12"}, failed, "holds no sample"},
      // A tile whose rows fall between the sub-sampled rows: the library asserts.
      {16, {"-d", "1,1", "-s", "2,2", "-t", "11,2"}, failed, "holds no sample"},
      // Every pass terminated in blocks of one sample: the library writes past its buffer.
      {16, {"-t", "64,32", "-M", "4"}, failed, "every coding pass terminated (-M 4)"},
      {16, {"-t", "4,4", "-M", "6"}, failed, "every coding pass terminated (-M 4)"},
      {12, {"-I", "-t", "64,32", "-n", "6", "-M", "4"}, failed, "a code-block of 2 samples takes 49 coding passes"},
      // A resolution empty one way only: the irreversible filter asserts; the
      // reversible one reads past its buffers in a one-sample corner tile.
      {16,
       {"-I", "-t", "23,20", "-n", "3"},
       failed,
       "with -I no tile may shrink to nothing in width only; at resolution 1"},
      {16, {"-t", "8,6", "-d", "1,5"}, failed, "a tile of one sample at 24,5 (-t, -T, -d, -s) is one sample wide"},
      {16, {"-t", "7,6", "-d", "6,5"}, failed, "a tile of one sample at 6,5 (-t, -T, -d, -s) is one sample wide"},
      // A first tile wholly before the image.
      {16, {"-d", "6,0", "-t", "5,20"}, failed, "holds no sample"},
      // Tile parts split by no progression letter: the library asserts.
      {24, {"-r", "2,1,1,5,3", "-TP", "x"}, failed, "tile parts (-TP) are split by R, L or C; not by character 120"},
      // Precincts halved down to one sample: no decoder reads the stream.
      {8, {"-c", "[4,4]"}, failed, "precincts (-c) of resolution"},
      {8, {"-c", "[2,2]"}, failed, "precincts (-c) of resolution"},
      {8, {"-ROI", "c=0,U=25"}, failed, "the codestream written cannot be decoded"},
      {8, {"-POC", "T1=0,0,1,3,1,LRCP/T1=0,0,1,2,1,RLCP"}, "", "-POC changes 1 and 2 cover the same packets of tile 1"},
      {8, {}, unloaded, "\"image8\" holds 0 samples; the image has 1024", 0},
      {16, {}, unloaded, "\"image16\" holds 479 samples; the image has 480", 479},
      {24, {}, unloaded, "\"image24\" holds 0 samples; the image has 3072", 0},
  };
  for (const auto& c : cases) {
    std::string joined = std::to_string(c.depth) + ":";
    for (const auto& a : c.args) joined += " " + a;
    SCOPED_TRACE(joined);
    FakeEncoderPeer peer = refusalPeer(c.depth);
    if (c.pixels != ~size_t{0}) {
      peer.image8.resize(std::min(peer.image8.size(), c.pixels));
      peer.image16.resize(std::min(peer.image16.size(), c.pixels));
      peer.image24.resize(std::min(peer.image24.size(), c.pixels));
    }
    CollectingReport r;
    long long result = 0;
    encodeWith(c.args, peer, r, &result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(r.stdErr, c.err);
    if (c.error.empty()) {
      EXPECT_EQ(r.errors, "");
    } else {
      EXPECT_NE(r.errors.find(c.error), std::string::npos) << r.errors;
    }
    EXPECT_FALSE(peer.indexStored);
    EXPECT_EQ(peer.compressedStream[0], 0xAB);
  }
  FakeEncoderPeer zero;
  zero.pixels = {0, 0, 8};
  CollectingReport r;
  long long result = 0;
  encodeWith({}, zero, r, &result);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(r.stdErr, unloaded);
}

// Colour encodes decode to the same samples: channels of different ranges
// (the colour transform over unequal precisions lost them) and sub-sampled
// colour (read with the wrong row stride).
TEST(Encoder, ColourRoundTrips) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int width, height;
    uint32_t masks[3];
    bool gradient;  // the red channel a gradient, the others 0
  };
  const std::vector<Case> cases = {
      {"red gradient", {}, 64, 48, {0xff, 0, 0}, true},
      {"ranges 8/4/1", {}, 37, 29, {0xff, 0x0f, 0x01}, false},
      {"ranges 1/8/3", {}, 37, 29, {0x01, 0xff, 0x07}, false},
      {"-s 2,2", {"-s", "2,2"}, 64, 48, {0xff, 0xff, 0xff}, false},
      {"-s 3,1 -d 6,2", {"-s", "3,1", "-d", "6,2"}, 33, 20, {0x3f, 0xff, 0x0f}, false},
  };
  uint32_t seed = 7;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeEncoderPeer peer;
    peer.pixels = {c.width, c.height, 24};
    for (int i = 0; i < c.width * c.height; ++i) {
      uint32_t v = 0;
      for (int k = 0; k < 3; ++k) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t sample = c.gradient ? (k == 0 ? static_cast<uint32_t>(i % c.width) * 4 : 0) : seed >> 24;
        v |= (sample & c.masks[k]) << (8 * k);
      }
      peer.image24.push_back(v);
    }
    CollectingReport r;
    const std::vector<uint8_t> stream = encodeWith(c.args, peer, r);
    ASSERT_FALSE(stream.empty()) << r.errors;
    DecoderOptions d;
    CollectingReport dr;
    ImagePtr image = decodeCodestream(stream.data(), stream.size(), kFormatJ2k, d.parameters, dr);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->numcomps, 3u);
    size_t wrong = 0;
    for (int k = 0; k < 3; ++k) {
      ASSERT_EQ(image->comps[k].w, static_cast<OPJ_UINT32>(c.width));
      ASSERT_EQ(image->comps[k].h, static_cast<OPJ_UINT32>(c.height));
      for (size_t i = 0; i < peer.image24.size(); ++i) {
        wrong += image->comps[k].data[i] != static_cast<int>((peer.image24[i] >> (8 * k)) & 0xff);
      }
    }
    EXPECT_EQ(wrong, 0u);
  }
}

// An encode returns without decoding its stream once every packet header
// was read for the index and no region of interest is set. Over seeded
// random option sets, every stream returned that way decodes.
TEST(Encoder, IndexedStreamsWithoutARegionOfInterestDecode) {
  const std::vector<std::vector<std::string>> choices = {
      {"-M", "1"},    {"-M", "2"},   {"-M", "8"},    {"-M", "16"},       {"-M", "32"},       {"-M", "59"},
      {"-I"},         {"-b", "4,4"}, {"-b", "8,64"}, {"-b", "128,32"},   {"-c", "[8,8]"},    {"-c", "[32,16]"},
      {"-n", "2"},    {"-n", "4"},   {"-r", "20"},   {"-r", "80,40,10"}, {"-q", "30,40,50"}, {"-p", "RLCP"},
      {"-p", "CPRL"}, {"-SOP"},      {"-EPH"},       {"-t", "24,16"},    {"-t", "17,9"},     {"-d", "3,5"},
      {"-s", "2,1"},  {"-TP", "R"},  {"-TP", "C"},   {"-M", "4"},
  };
  uint32_t seed = 5;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  int returned = 0;
  for (int i = 0; i < 120; ++i) {
    std::vector<std::string> args;
    for (int k = 0; k < 4; ++k) {
      const auto& c = choices[next(static_cast<uint32_t>(choices.size()))];
      args.insert(args.end(), c.begin(), c.end());
    }
    const int depth = std::array<int, 3>{8, 16, 24}[next(3)];
    FakeEncoderPeer peer;
    peer.pixels = {37 + static_cast<int>(next(28)), 29 + static_cast<int>(next(20)), depth};
    for (int j = 0; j < peer.pixels.width * peer.pixels.height; ++j) {
      peer.image8.push_back(static_cast<uint8_t>(next(256)));
      peer.image16.push_back(static_cast<uint16_t>(next(65536)));
      peer.image24.push_back(next(1u << 24));
    }
    std::string joined = std::to_string(depth);
    for (const auto& a : args) joined += " " + a;
    SCOPED_TRACE(joined);
    CollectingReport r;
    const std::vector<uint8_t> stream = encodeWith(args, peer, r);
    if (stream.empty() || !peer.indexStored) continue;
    ++returned;
    DecoderOptions d;
    CollectingReport dr;
    EXPECT_TRUE(decodeCodestream(stream.data(), stream.size(), kFormatJ2k, d.parameters, dr)) << dr.errors;
  }
  EXPECT_GT(returned, 60);
}

// The smallest code-block as the library cuts the image, worked out by hand.
TEST(EncodeLimits, SmallestCodeBlock) {
  struct Case {
    const char* name;
    unsigned width, height;
    int resolutions, tileWidth, tileHeight, block;  // tile 0: none
    long long smallest;
  };
  const std::vector<Case> cases = {
      // Level 4 of 24 x 20: the high-pass bands run [0,1) x [0,1).
      {"24x20, 5 resolutions", 24, 20, 5, 0, 0, 64, 1},
      // Level 2 of 64 x 64: every band 16 x 16.
      {"64x64, 3 resolutions", 64, 64, 3, 0, 0, 64, 256},
      // Tiles [0,24) [24,48) [48,64) cut by 16 x 16 blocks: [16,24) is 8 across.
      {"64x64, tiles 24, blocks 16", 64, 64, 1, 24, 24, 16, 64},
      // One tile of 23 x 20 and one of 1 x 20.
      {"24x20, tiles 23 x 20", 24, 20, 1, 23, 20, 64, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImagePtr image = makeImage({{c.width, c.height, 8, false, {}}});
    opj_cparameters_t p;
    opj_set_default_encoder_parameters(&p);
    p.numresolution = c.resolutions;
    p.cblockw_init = p.cblockh_init = c.block;
    if (c.tileWidth > 0) {
      p.tile_size_on = OPJ_TRUE;
      p.cp_tdx = c.tileWidth;
      p.cp_tdy = c.tileHeight;
    }
    EXPECT_EQ(smallestCodeBlock(p, *image), c.smallest);
  }
  // Precincts given from the highest resolution down, halved below the last.
  opj_cparameters_t p;
  opj_set_default_encoder_parameters(&p);
  p.numresolution = 4;
  p.csty |= 0x01;
  p.res_spec = 2;
  p.prcw_init[0] = p.prch_init[0] = 64;
  p.prcw_init[1] = 16;
  p.prch_init[1] = 32;
  const int expected[4][2] = {{2, 3}, {3, 4}, {4, 5}, {6, 6}};
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(precinctExponents(p, r).x, expected[r][0]) << r;
    EXPECT_EQ(precinctExponents(p, r).y, expected[r][1]) << r;
  }
}

// The tile fields of the stream's SIZ: XTsiz, YTsiz, XTOsiz, YTOsiz.
std::array<uint32_t, 4> sizTiles(const std::vector<uint8_t>& s) {
  auto at = [&](size_t i) { return static_cast<uint32_t>(s[i] << 24 | s[i + 1] << 16 | s[i + 2] << 8 | s[i + 3]); };
  if (s.size() < 40 || s[2] != 0xff || s[3] != 0x51) return {};
  return {at(24), at(28), at(32), at(36)};
}

// Lossless calls over sizes and tilings: every pixel back, or the check's
// refusal where the library loses samples (thin edge tiles at positions that
// are not a multiple of 2^level decode with an edge column wrong). Tiles are
// written as given, as the library writes them.
TEST(Encoder, LosslessGivesEveryPixelBackOrRefuses) {
  struct Case {
    int depth, width, height;
    std::vector<std::string> args;
    bool refused;
    std::array<uint32_t, 4> tiles;  // all 0: not checked
    int bits = 0;                   // the samples cut to this many bits; 0: the depth
  };
  std::vector<Case> cases = {
      {8, 1, 1, {}, false, {1, 1, 0, 0}},
      {16, 1, 1, {}, false, {}},
      {24, 1, 1, {}, false, {}},
      {8, 513, 513, {"-t", "256,256"}, false, {256, 256, 0, 0}},
      {16, 513, 513, {"-t", "512,512"}, false, {}},
      {24, 513, 513, {"-t", "256,256"}, false, {}},
      {8, 512, 512, {"-d", "1,1", "-t", "256,256"}, false, {}},
      {16, 100, 100, {"-t", "512,512", "-n", "8"}, false, {512, 512, 0, 0}},
      {8, 100, 80, {"-d", "4,4", "-T", "1,2"}, false, {103, 82, 1, 2}},
      {24, 64, 48, {"-t", "32,24", "-d", "1,1"}, false, {32, 24, 0, 0}},
      {16, 24, 20, {"-t", "4,1073741824"}, false, {4, 1073741824, 0, 0}},
      {16, 24, 20, {"-t", "1555555552,20"}, false, {1555555552, 20, 0, 0}},
      {16, 24, 20, {"-d", "100000000,7"}, false, {100000024, 27, 0, 0}},
      {8, 513, 500, {"-d", "1,1", "-T", "1,1", "-t", "256,256"}, true, {}},
      {16, 1025, 40, {"-d", "3,0", "-T", "3,0", "-t", "512,512"}, true, {}},
      // Every pass terminated in blocks of one sample: 12-bit reversible samples fit the library's buffer.
      {16, 24, 20, {"-t", "64,32", "-M", "4"}, false, {}, 12},
      {16, 24, 20, {"-t", "4,4", "-M", "6"}, false, {}, 12},
  };
  for (int width = 1001; width <= 1007; ++width) cases.push_back({8, width, 9, {"-t", "500,500"}, true, {}});
  for (int depth : {16, 24}) cases.push_back({depth, 1004, 9, {"-t", "500,500"}, true, {}});
  for (int width = 201; width <= 207; ++width) cases.push_back({16, width, 30, {"-t", "100,100"}, true, {}});
  for (int width : {251, 252}) cases.push_back({24, width, 30, {"-t", "125,125"}, true, {}});
  // The same tilings where the edge tile starts on a multiple of 2^level.
  cases.push_back({8, 1008, 9, {"-t", "504,504"}, false, {}});
  cases.push_back({16, 209, 30, {"-t", "104,104"}, false, {}});
  uint32_t seed = 31;
  for (const auto& c : cases) {
    std::string joined = std::to_string(c.depth) + " " + std::to_string(c.width) + "x" + std::to_string(c.height);
    for (const auto& a : c.args) joined += " " + a;
    SCOPED_TRACE(joined);
    FakeEncoderPeer peer;
    peer.pixels = {c.width, c.height, c.depth};
    peer.compressedStream.assign(static_cast<size_t>(c.width) * c.height * 8 + 65536, 0xAB);
    for (int i = 0; i < c.width * c.height; ++i) {
      seed = seed * 1103515245u + 12345u;
      peer.image8.push_back(static_cast<uint8_t>(seed >> 24));
      peer.image16.push_back(static_cast<uint16_t>((seed >> 16) >> (c.bits ? 16 - c.bits : 0)));
      peer.image24.push_back(seed >> 8);
    }
    CollectingReport r;
    long long result = 0;
    const std::vector<uint8_t> stream = encodeWith(c.args, peer, r, &result);
    if (c.refused) {
      EXPECT_EQ(result, -1);
      EXPECT_NE(r.errors.find("the library lost samples of this lossless encode: tile 2, component 0"),
                std::string::npos)
          << r.errors;
      EXPECT_FALSE(peer.indexStored);
      continue;
    }
    if (stream.empty()) {
      ADD_FAILURE() << r.errors;
      continue;
    }
    EXPECT_TRUE(peer.indexStored);
    if (c.tiles != std::array<uint32_t, 4>{}) {
      EXPECT_EQ(sizTiles(stream), c.tiles);
    }
    DecoderOptions d;
    CollectingReport dr;
    ImagePtr image = decodeCodestream(stream.data(), stream.size(), kFormatJ2k, d.parameters, dr);
    ASSERT_TRUE(image) << dr.errors;
    const size_t count = static_cast<size_t>(c.width) * c.height;
    size_t wrong = 0;
    for (OPJ_UINT32 k = 0; k < image->numcomps; ++k) {
      ASSERT_EQ(static_cast<size_t>(image->comps[k].w) * image->comps[k].h, count);
      for (size_t i = 0; i < count; ++i) {
        const int expected = c.depth == 8    ? peer.image8[i]
                             : c.depth == 16 ? peer.image16[i]
                                             : static_cast<int>((peer.image24[i] >> (8 * k)) & 0xff);
        wrong += image->comps[k].data[i] != expected;
      }
    }
    EXPECT_EQ(wrong, 0u);
  }
}

// The cinema settings are the same at the profile's exact size and one
// pixel less: the library is never handed the profile, so its own cinema
// path (precincts 256/128, rates dropped, TLM) never replaces them.
TEST(Encoder, DigitalCinemaSettingsDoNotDependOnTheExactSize) {
  // The main header's segments from COD on (SIZ holds the size).
  auto headerAfterSiz = [](const std::vector<uint8_t>& s) {
    size_t at = 2;
    std::vector<uint8_t> rest;
    while (at + 4 <= s.size() && s[at] == 0xff && s[at + 1] != 0x90) {
      const size_t length = (static_cast<size_t>(s[at + 2]) << 8) | s[at + 3];
      if (s[at + 1] != 0x51 && s[at + 1] != 0x64) rest.insert(rest.end(), s.begin() + at, s.begin() + at + 2 + length);
      at += 2 + length;
    }
    return rest;
  };
  struct Case {
    std::vector<std::string> args;
    int width;
  };
  for (const auto& args :
       {std::vector<std::string>{"-cinema2K", "24", "-r", "40"}, std::vector<std::string>{"-cinema4K"}}) {
    const int exact = args[0] == "-cinema2K" ? 2048 : 4096;
    std::vector<std::vector<uint8_t>> headers;
    for (const int width : {exact, exact - 1}) {
      SCOPED_TRACE(args[0] + " " + std::to_string(width));
      FakeEncoderPeer peer;
      peer.pixels = {width, 8, 24};
      for (int i = 0; i < width * 8; ++i) peer.image24.push_back(static_cast<uint32_t>(i * 2654435761u) & 0xffffff);
      peer.compressedStream.assign(1 << 22, 0);
      CollectingReport r;
      const std::vector<uint8_t> stream = encodeWith(args, peer, r);
      ASSERT_FALSE(stream.empty()) << r.errors;
      const std::vector<uint8_t> header = headerAfterSiz(stream);
      EXPECT_FALSE(contains(header, "\xff\x55")) << "TLM";
      headers.push_back(header);
    }
    EXPECT_EQ(headers[0], headers[1]);
  }
}

TEST(Encoder, DigitalCinemaModesEncodeWithoutTrippingTheLibrary) {
  struct Case {
    std::vector<std::string> args;
    std::string notice;
  };
  const std::vector<Case> cases = {
      {{"-cinema2K", "24"}, "Image coordinates 64 x 48 is not 2K compliant.\n"},
      {{"-cinema2K", "48", "-r", "30"}, "Image coordinates 64 x 48 is not 2K compliant.\n"},
      {{"-cinema4K"}, "Image coordinates 64 x 48 is not 4K compliant.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    FakeEncoderPeer peer;
    peer.pixels = {64, 48, 24};
    for (int i = 0; i < 64 * 48; ++i) peer.image24.push_back(static_cast<uint32_t>(i * 2654435761u) & 0xffffff);
    CollectingReport r;
    const auto codestream = encodeWith(c.args, peer, r);
    EXPECT_FALSE(codestream.empty()) << r.errors;
    EXPECT_NE(r.stdOut.find(c.notice), std::string::npos) << r.stdOut;
  }
}

TEST(Decoder, ClampTableOverDepthsSignednessAndModes) {
  for (const unsigned prec : {8u, 12u, 16u}) {
    for (const bool sgnd : {false, true}) {
      const int lo = sgnd ? -(1 << (prec - 1)) : 0;
      const int hi = sgnd ? (1 << (prec - 1)) - 1 : (1 << prec) - 1;
      const std::vector<int> samples = {lo, sgnd ? -5 : 5, 0, 100, hi, hi - 1, lo + 1, 127};
      auto image = makeImage({{4, 2, prec, sgnd, samples}});
      const auto codestream = libraryEncode(*image, 1);
      ASSERT_FALSE(codestream.empty());
      for (const int mode : {-1, 0, 1}) {
        SCOPED_TRACE(::testing::Message() << prec << (sgnd ? " signed" : " unsigned") << " mode " << mode);
        const bool asSigned = mode == -1 ? sgnd : mode != 0;
        FakeDecoderPeer peer;
        peer.compressedStream = codestream;
        peer.image8.assign(8, 99);
        peer.image16.assign(8, 99);
        CollectingReport r;
        ASSERT_EQ(runDecode({}, {0, mode}, peer, r), 1) << r.errors;
        const SampleRange range = prec > 8 ? shortRange(asSigned) : byteRange(asSigned);
        for (size_t i = 0; i < samples.size(); ++i) {
          const int clamped = std::clamp(samples[i], range.lowest, range.highest);
          if (prec > 8) {
            EXPECT_EQ(peer.image16[i], static_cast<int16_t>(static_cast<uint16_t>(clamped))) << i;
          } else {
            EXPECT_EQ(peer.image8[i], static_cast<int8_t>(static_cast<uint8_t>(clamped))) << i;
          }
        }
        EXPECT_EQ(prec > 8 ? peer.image8[0] : peer.image16[0], 99);
      }
    }
  }
}

TEST(Decoder, TraceCapOnTruncatedShorts) {
  std::vector<int> samples(120, 40000);
  samples[0] = 100;
  auto image = makeImage({{12, 10, 16, false, samples}});
  FakeDecoderPeer peer;
  peer.compressedStream = libraryEncode(*image, 2);
  peer.image16.assign(120, 0);
  CollectingReport r;
  ASSERT_EQ(runDecode({}, {0, 1}, peer, r), 1);
  size_t lines = 0;
  for (size_t at = 0; (at = r.stdOut.find("C: value 40000 truncated to max value 32767\n", at)) != std::string::npos;
       ++at)
    ++lines;
  EXPECT_EQ(lines, 50u);
  EXPECT_EQ(peer.image16[0], 100);
  EXPECT_EQ(peer.image16[119], 32767);
  EXPECT_NE(r.stdOut.find("C: before transfering a 16 bpp image to java (length = 120)\n"), std::string::npos);
  EXPECT_NE(r.stdOut.find("C: min target Value = -32768, max target Value = 32767\n"), std::string::npos);
  EXPECT_NE(r.stdOut.find("C: image16 completely filled\n"), std::string::npos);

  // Mode -1 on an unsigned 12-bit image: unchanged, no trace.
  auto twelve = makeImage({{2, 1, 12, false, {4095, 7}}});
  FakeDecoderPeer p12;
  p12.compressedStream = libraryEncode(*twelve, 1);
  p12.image16.assign(2, 0);
  CollectingReport r12;
  ASSERT_EQ(runDecode({}, {0, -1}, p12, r12), 1);
  EXPECT_EQ(p12.image16, (std::vector<int16_t>{4095, 7}));
  EXPECT_EQ(r12.stdOut.find("truncated"), std::string::npos);
}

TEST(Decoder, ColourPackingAndSubsampledComponents) {
  auto image = makeImage({{2, 1, 8, false, {1, 2}}, {2, 1, 8, false, {0x81, 0x82}}, {2, 1, 8, false, {0xfe, 0xff}}});
  FakeDecoderPeer peer;
  peer.compressedStream = libraryEncode(*image, 1);
  peer.image24.assign(2, -1);
  CollectingReport r;
  ASSERT_EQ(runDecode({}, {0, -1}, peer, r), 1);
  EXPECT_EQ(peer.image24, (std::vector<int32_t>{0x00fe8101, 0x00ff8202}));
  EXPECT_NE(r.stdOut.find("C: transfering image24: 6 int to Java pointer="), std::string::npos);

  // Signed mode: 0x81 and above clamp to 127.
  FakeDecoderPeer signedPeer;
  signedPeer.compressedStream = peer.compressedStream;
  signedPeer.image24.assign(2, 0);
  ASSERT_EQ(runDecode({}, {0, 1}, signedPeer, r), 1);
  EXPECT_EQ(signedPeer.image24, (std::vector<int32_t>{0x007f7f01, 0x007f7f02}));

  // Components 1 and 2 at half the width take the nearest sample.
  opj_image_t direct{};
  opj_image_comp_t comps[3]{};
  int c0[4] = {1, 2, 3, 4}, c1[2] = {10, 20}, c2[2] = {30, 40};
  comps[0] = {};
  comps[0].w = 4, comps[0].h = 1, comps[0].data = c0;
  comps[1].w = 2, comps[1].h = 1, comps[1].data = c1;
  comps[2].w = 2, comps[2].h = 1, comps[2].data = c2;
  direct.numcomps = 3;
  direct.comps = comps;
  std::vector<int32_t> out(4);
  transferImage24(direct, false, out.data(), out.size());
  EXPECT_EQ(out, (std::vector<int32_t>{0x1e0a01, 0x1e0a02, 0x281403, 0x281404}));
}

TEST(Decoder, FailuresAndTheirTexts) {
  FakeEncoderPeer enc;
  enc.pixels = {32, 32, 8};
  enc.image8.assign(32 * 32, 5);
  CollectingReport er;
  const fs::path dir = fs::temp_directory_path() / ("j2k_codec_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string jp2 = (dir / "x.jp2").string();
  ASSERT_FALSE(encodeWith({"-o", jp2}, enc, er).empty());
  EXPECT_NE(er.stdOut.find("Generated outfile [" + jp2 + "]\n"), std::string::npos);

  struct Case {
    std::vector<std::string> args;
    std::vector<uint8_t> stream;
    int skipped;
    std::string err, errors;
  };
  std::vector<uint8_t> jp2Bytes;
  ASSERT_EQ(readWholeFile(jp2, jp2Bytes), FileResult::kOk);
  const std::string jpt = (dir / "x.jpt").string();
  ASSERT_EQ(writeWholeFile(jpt, jp2Bytes), FileResult::kOk);
  const std::string failed = "\nERROR -> j2k_to_image: failed to decode image!\n";
  const std::vector<Case> cases = {
      {{}, jp2Bytes, 0, failed, "?"},
      {{"-i", jpt},
       {},
       0,
       failed,
       "runDecoder(): JPT streams are not supported by this version of the JPEG 2000 library\n"},
      {{"-i", (dir / "missing.j2k").string()},
       {},
       0,
       "\nERROR -> failed to open " + (dir / "missing.j2k").string() + " for reading\n",
       ""},
      {{}, {}, -1, failed, "runDecoder(): skippedResolutions is negative (-1)\n"},
      {{"-h"}, {}, 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    FakeDecoderPeer peer;
    peer.compressedStream = c.stream;
    peer.image8.assign(32 * 32, 0);
    CollectingReport r;
    EXPECT_EQ(runDecode(c.args, {c.skipped, -1}, peer, r), c.args == std::vector<std::string>{"-h"} ? -1 : 1);
    EXPECT_EQ(r.stdErr, c.err);
    if (c.errors == "?") {
      EXPECT_FALSE(r.errors.empty());
    } else {
      EXPECT_EQ(r.errors, c.errors);
    }
    EXPECT_EQ(peer.image8[0], 0);
  }

  // The JP2 file through -i, with a reduction and a BMP written on the way.
  FakeDecoderPeer peer;
  peer.image8.assign(32 * 32, 0);
  CollectingReport r;
  const std::string bmp = (dir / "x.bmp").string();
  ASSERT_EQ(runDecode({"-i", jp2, "-o", bmp}, {1, -1}, peer, r), 1);
  EXPECT_NE(r.stdOut.find("Generated Outfile " + bmp + "\n"), std::string::npos);
  EXPECT_NE(r.stdOut.find("(length = 256)"), std::string::npos);
  EXPECT_EQ(peer.image8[255], 5);
  EXPECT_EQ(peer.image8[256], 0);

  // An output array shorter than the image is left alone: the image is
  // refused after its header, before it is decoded.
  FakeDecoderPeer small;
  small.compressedStream.clear();
  CollectingReport rs;
  small.image8.assign(10, 0);
  ASSERT_EQ(runDecode({"-i", jp2}, {0, -1}, small, rs), 1);
  EXPECT_EQ(rs.errors, "decodeImage(): \"image8\" holds 10 elements; component 0 of the image has 1024 samples\n");
  EXPECT_EQ(rs.stdErr, failed);
  EXPECT_EQ(small.image8, std::vector<int8_t>(10, 0));
  fs::remove_all(dir);
}

// The size check after the header against the decoded image itself: an
// output array of exactly the decoded size is filled, one element less is
// refused before decoding and left alone. Over depths, colour, subsampled
// components, an image offset and reductions.
TEST(DecoderSizeCheck, ExactBoundaryAgainstTheDecodedImage) {
  std::vector<int> ramp(37 * 23), halved(19 * 12);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int>(i % 251);
  for (size_t i = 0; i < halved.size(); ++i) halved[i] = static_cast<int>(i * 7 % 256);
  struct Case {
    const char* name;
    std::vector<ComponentSpec> specs;
    unsigned offset;
    std::vector<std::pair<unsigned, unsigned>> sizes = {};  // per reduction, worked out by hand; empty: not checked
  };
  const std::vector<Case> cases = {
      {"gray 8", {{37, 23, 8, false, ramp}}, 0},
      {"gray 12 signed", {{37, 23, 12, true, ramp}}, 0},
      {"colour", {{37, 23, 8, false, ramp}, {37, 23, 8, false, ramp}, {37, 23, 8, false, ramp}}, 0},
      {"colour, chroma halved",
       {{37, 23, 8, false, ramp}, {19, 12, 8, false, halved, 2, 2}, {19, 12, 8, false, halved, 2, 2}},
       0},
      {"gray 8 with an offset", {{37, 23, 8, false, ramp}}, 5},
      // From 1,1 the reduced image runs from ceil(1 / 2^r) to ceil(512 / 2^r).
      {"gray 8, 511 x 6 from 1,1",
       {{511, 6, 8, false, std::vector<int>(511 * 6, 9)}},
       1,
       {{511, 6}, {255, 3}, {127, 1}}},
  };
  for (const Case& c : cases) {
    auto image = makeImage(c.specs);
    if (c.offset) {
      image->x0 = image->y0 = c.offset;
      image->x1 += c.offset;
      image->y1 += c.offset;
      for (OPJ_UINT32 k = 0; k < image->numcomps; ++k) {
        image->comps[k].x0 = (c.offset + image->comps[k].dx - 1) / image->comps[k].dx;
        image->comps[k].y0 = (c.offset + image->comps[k].dy - 1) / image->comps[k].dy;
      }
    }
    const auto codestream = libraryEncode(*image, 3);
    ASSERT_FALSE(codestream.empty()) << c.name;
    for (int reduce = 0; reduce < 3; ++reduce) {
      SCOPED_TRACE(::testing::Message() << c.name << ", reduced " << reduce);
      opj_dparameters_t parameters;
      opj_set_default_decoder_parameters(&parameters);
      parameters.cp_reduce = static_cast<OPJ_UINT32>(reduce);
      CollectingReport quiet;
      ImagePtr decoded = decodeCodestream(codestream.data(), codestream.size(), kFormatJ2k, parameters, quiet);
      ASSERT_TRUE(decoded);
      if (!c.sizes.empty()) {
        EXPECT_EQ(decoded->comps[0].w, c.sizes[static_cast<size_t>(reduce)].first);
        EXPECT_EQ(decoded->comps[0].h, c.sizes[static_cast<size_t>(reduce)].second);
      }
      const size_t count = size_t{decoded->comps[0].w} * decoded->comps[0].h;
      for (const size_t length : {count, count - 1}) {
        FakeDecoderPeer peer;
        peer.compressedStream = codestream;
        peer.image8.assign(length, 7);
        peer.image16.assign(length, 7);
        peer.image24.assign(length, 7);
        CollectingReport r;
        ASSERT_EQ(runDecode({}, {reduce, -1}, peer, r), 1);
        const TargetArray target = c.specs.size() == 3   ? TargetArray::kImage24
                                   : c.specs[0].prec > 8 ? TargetArray::kImage16
                                                         : TargetArray::kImage8;
        const bool untouched = target == TargetArray::kImage24   ? peer.image24 == std::vector<int32_t>(length, 7)
                               : target == TargetArray::kImage16 ? peer.image16 == std::vector<int16_t>(length, 7)
                                                                 : peer.image8 == std::vector<int8_t>(length, 7);
        if (length == count) {
          EXPECT_EQ(r.errors, "");
          EXPECT_FALSE(untouched);
        } else {
          EXPECT_EQ(r.errors, formatText("decodeImage(): \"%s\" holds %zu elements; component 0 of the image has "
                                         "%zu samples\n",
                                         targetName(target), length, count));
          EXPECT_TRUE(untouched);
        }
      }
    }
  }
}

// A reduced decode of a real stream of many tiles: 8192 tiles of 4 x 4 for
// an image of 512 x 256, halved twice into an array of 128 x 64. The stream
// holds every tile, so the tile limit is the whole image's; the pixels are
// the library's own reduced image.
TEST(DecoderSizeCheck, ManyTilesAtAReduction) {
  std::vector<int> samples(512 * 256);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int>(i * 13 % 251);
  auto image = makeImage({{512, 256, 8, false, samples}});
  LibraryEncoding e;
  e.resolutions = 3;
  e.tileSide = 4;
  const std::vector<uint8_t> stream = libraryEncode(*image, e);
  ASSERT_FALSE(stream.empty());
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  parameters.cp_reduce = 2;
  CollectingReport quiet;
  ImagePtr reduced = decodeCodestream(stream.data(), stream.size(), kFormatJ2k, parameters, quiet);
  ASSERT_TRUE(reduced);
  ASSERT_EQ(size_t{reduced->comps[0].w} * reduced->comps[0].h, 128u * 64u);
  FakeDecoderPeer peer;
  peer.compressedStream = stream;
  peer.image8.assign(128 * 64, 0);
  CollectingReport r;
  ASSERT_EQ(runDecode({}, {2, -1}, peer, r), 1);
  EXPECT_EQ(r.errors, "");
  size_t wrong = 0;
  for (size_t i = 0; i < peer.image8.size(); ++i)
    wrong += peer.image8[i] != static_cast<int8_t>(reduced->comps[0].data[i]);
  EXPECT_EQ(wrong, 0u);
}

// Headers that claim far more than their data: refused from the SIZ segment,
// before the library reads the header (it says nothing at all), so the only
// error is the bridge's own. Also the limit over all components: four
// components of the array's size pass, five fail.
TEST(DecoderSizeCheck, ForgedSizesAndTooManyComponents) {
  auto image = makeImage({{32, 32, 8, false, std::vector<int>(32 * 32, 3)}});
  const std::vector<uint8_t> stream = libraryEncode(*image, 3);
  ASSERT_GT(stream.size(), 40u);
  struct Forged {
    const char* name;
    uint32_t side, tileSide;  // Xsiz = Ysiz, XTsiz = YTsiz
    size_t length;            // of "image8"
    std::string error;
  };
  const Forged cases[] = {
      {"one tile of 8192 x 8192", 8192, 8192, 4096,
       "decodeImage(): \"image8\" holds 4096 elements; component 0 of the image has 67108864 samples\n"},
      {"128 x 128 in tiles of one sample", 128, 1, 128 * 128,
       "decodeImage(): the image's 16384 tile-components are too many for its 16384 decoded samples\n"},
  };
  for (const Forged& f : cases) {
    SCOPED_TRACE(f.name);
    std::vector<uint8_t> forged = stream;
    for (const size_t at : {8, 12, 24, 28}) {  // Xsiz, Ysiz, XTsiz, YTsiz
      const uint32_t v = at < 24 ? f.side : f.tileSide;
      for (int b = 0; b < 4; ++b) forged[at + b] = static_cast<uint8_t>(v >> (24 - 8 * b));
    }
    FakeDecoderPeer peer;
    peer.compressedStream = forged;
    peer.image8.assign(f.length, 0);
    CollectingReport r;
    ASSERT_EQ(runDecode({}, {0, -1}, peer, r), 1);
    EXPECT_EQ(r.errors, f.error);
    EXPECT_EQ(r.messages, "");
    EXPECT_EQ(r.stdErr, "\nERROR -> j2k_to_image: failed to decode image!\n");
    EXPECT_EQ(r.stdOut, "");
    EXPECT_EQ(peer.image8, std::vector<int8_t>(f.length, 0));
  }

  for (const size_t components : {4u, 5u}) {
    SCOPED_TRACE(components);
    std::vector<ComponentSpec> specs(components, ComponentSpec{4, 2, 8, false, {1, 2, 3, 4, 5, 6, 7, 8}});
    auto many = makeImage(specs);
    FakeDecoderPeer p;
    p.compressedStream = libraryEncode(*many, 1);
    ASSERT_FALSE(p.compressedStream.empty());
    p.image8.assign(8, 0);
    CollectingReport rm;
    ASSERT_EQ(runDecode({}, {0, -1}, p, rm), 1);
    if (components == 4) {
      EXPECT_EQ(rm.errors, "");
      EXPECT_EQ(p.image8, (std::vector<int8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    } else {
      EXPECT_EQ(rm.errors,
                "decodeImage(): the image's 5 components hold 40 samples, more than 4 times the 8 elements of "
                "\"image8\"\n");
      EXPECT_EQ(p.image8, std::vector<int8_t>(8, 0));
    }
  }
}

}  // namespace
