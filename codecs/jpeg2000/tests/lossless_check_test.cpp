// Lossless settings where the library loses samples or writes a stream that
// does not decode, and settings that a rule refused although the library
// encodes them exactly. Each row is a setting in the sweep's notation (image
// kind, size, sample pattern, seed, options); a loss must come back exact or
// be refused by the check after encoding, and nothing refused may touch the
// Java object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/decoder_options.h"
#include "core/encode_check.h"
#include "core/format_names.h"
#include "sweep/sweep_case.h"

using namespace zv::j2k;
using namespace zv::j2k::test;
using namespace zv::j2k::sweep;

namespace {

struct Row {
  const char* setting;
  const char* refusal;  // a part of the logError text; null: every sample back
};

const char* const kLost = "the library lost samples of this lossless encode: ";
const char* const kUndecodable = "the codestream written cannot be decoded: ";

void expectOutcome(const Row& row) {
  SCOPED_TRACE(row.setting);
  SweepCase c;
  ASSERT_TRUE(parseCase(row.setting, c));
  FakeEncoderPeer peer = peerOf(c);
  const std::vector<uint8_t> before(peer.compressedStream.begin(), peer.compressedStream.begin() + 64);
  CollectingReport r;
  long long result = 0;
  const std::vector<uint8_t> stream = encodeWith(c.args, peer, r, &result);
  if (row.refusal) {
    EXPECT_EQ(result, -1);
    EXPECT_NE(r.errors.find(row.refusal), std::string::npos) << r.errors;
    EXPECT_NE(r.stdErr.rfind("failed to encode image\n"), std::string::npos);
    EXPECT_FALSE(peer.indexStored);
    EXPECT_EQ(std::vector<uint8_t>(peer.compressedStream.begin(), peer.compressedStream.begin() + 64), before);
    return;
  }
  ASSERT_GT(result, 0) << r.errors;
  DecoderOptions d;
  CollectingReport dr;
  ImagePtr image = decodeCodestream(stream.data(), stream.size(), kFormatJ2k, d.parameters, dr);
  ASSERT_TRUE(image) << dr.errors;
  EXPECT_EQ(compareWithPeer(*image, peer), "");
}

// Where the library loses samples of a lossless encode or writes a stream
// that does not decode: refused, naming the first tile and component.
TEST(LosslessCheck, LossesAreRefusedByTheCheck) {
  const std::vector<Row> rows = {
      // Tile-parts with a lowest resolution empty one way.
      {"gray8 201x3 ramp 1 -- -t 100,512 -n 5 -p LRCP -SOP -M 21 -TP R",
       "lost samples of this lossless encode: tile 2,"},
      {"gray8 308x33 random 1 -- -t 305,16 -n 3 -TP R", "lost samples of this lossless encode: tile 1, component 0"},
      {"gray12 804x523 zero 1 -- -t 100,520 -n 5 -TP L",
       "lost samples of this lossless encode: tile 9, component 0 decodes 1 at sample 0,520 where the image holds 0"},
      // Thin edge tiles at positions that are not a multiple of 2^level.
      {"gray8 1003x9 random 1 -- -t 500,500", "lost samples of this lossless encode: tile 2, component 0"},
      {"gray16 513x500 random 1 -- -d 1,1 -T 1,1 -t 256,256", "lost samples of this lossless encode: tile 2,"},
      // Tile-parts, then an undecodable stream.
      {"rgb 402x375 max 1 -- -t 400,400 -TP L -p RPCL -c [128,128],[32,32]", kUndecodable},
      // A region of interest with the first mode switch.
      {"gray8 4x15 random 1 -- -ROI c=0,U=16 -p CPRL -M 1", kLost},
      // Progression changes in another order than -p, with tile-parts.
      {"rgb 246x268 random 1 -- -n 5 -p LRCP -POC T1=0,0,1,5,3,CPRL -TP L", kLost},
      // Sub-sampled tiles.
      {"gray8 31x17 ramp 1 -- -s 3,3 -d 1,2 -t 16,16", "lost samples of this lossless encode: tile 6, component 0"},
      // Tile 1 with two changes, then a later tile.
      {"gray12 96x32 random 1 -- -t 32,32 -n 3 -POC T1=0,0,1,2,1,RPCL/T1=2,0,1,3,1,PCRL/T2=0,0,1,3,1,CPRL", kLost},
  };
  for (const Row& row : rows) expectOutcome(row);
}

// Settings that rules refused, and sub-sampled images from offsets that are
// not a multiple of the step (the component was a column or row short):
// every sample back.
TEST(LosslessCheck, SettingsTheLibraryEncodesExactly) {
  const std::vector<Row> rows = {
      {"gray8 600x201 random 1 -- -t 200,200 -b 128,32 -p CPRL", nullptr},
      {"gray12 316x417 random 1 -- -t 104,104 -b 32,16 -p PCRL -EPH", nullptr},
      {"gray8 1x1 random 1 -- -d 7,0 -t 4,4 -T 4,0", nullptr},
      {"gray16 1x1 max 1 -- -d 7,0 -t 4,4 -T 4,0", nullptr},
      {"rgb 1x1 random 1 -- -d 7,0 -t 4,4 -T 4,0", nullptr},
      {"gray8 509x6 random 1 -- -t 500,500 -p LRCP", nullptr},
      {"gray12 64x32 random 1 -- -t 32,32 -n 4 -POC T1=0,0,1,4,1,LRCP/T2=0,0,1,3,1,CPRL", nullptr},
      {"gray8 137x297 random 1 -- -s 1,2 -d 2,35", nullptr},
      {"gray16 273x641 random 1 -- -d 3,15 -s 3,2", nullptr},
      {"rgb 33x20 random 1 -- -s 3,2 -d 7,1", nullptr},
  };
  for (const Row& row : rows) expectOutcome(row);
}

// What is decoded before it is returned: settings where the library has lost
// samples or written undecodable streams, and nothing an ordinary encode
// uses (whose stream is returned as indexed).
TEST(LosslessCheck, WhatIsDecodedBeforeReturning) {
  struct Case {
    const char* setting;
    bool decoded;
  };
  const std::vector<Case> cases = {
      {"gray16 2048x2048 random 1 --", false},
      {"gray16 2048x2048 random 1 -- -t 512,512", false},
      {"gray8 1008x9 random 1 -- -t 504,504", false},
      {"gray8 1001x9 random 1 -- -t 500,500", true},      // resolution 1 of the edge tile empty in width
      {"gray8 308x33 random 1 -- -t 305,16 -n 3", true},  // the lowest resolution of an edge tile
      {"gray8 64x64 random 1 -- -TP R", true},
      {"gray8 64x64 random 1 -- -POC T1=0,0,1,6,1,CPRL", true},
      {"gray8 64x64 random 1 -- -s 2,1", true},
      {"gray8 64x64 random 1 -- -ROI c=0,U=4", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.setting);
    SweepCase c;
    ASSERT_TRUE(parseCase(k.setting, c));
    FakeEncoderPeer peer;
    peer.pixels = {c.width, c.height, 16};
    peer.image16.assign(static_cast<size_t>(c.width) * c.height, 1);
    CollectingReport r;
    auto argv = argvOf(c.args);
    EncodePlan plan = planEncoding(static_cast<int>(argv.size()), argv.data(), r);
    ASSERT_TRUE(plan.ok);
    ImagePtr image = prepareEncoding(plan, peer.javaPixels(), r);
    ASSERT_TRUE(image);
    EXPECT_EQ(decodeBeforeReturning(plan.options.parameters, *image, true), k.decoded);
    EXPECT_TRUE(decodeBeforeReturning(plan.options.parameters, *image, false));
  }
}

// Which settings ask for every sample back.
TEST(LosslessCheck, LosslessSettings) {
  const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
      {{}, true},
      {{"-r", "40,10,1"}, true},
      {{"-r", "40,0"}, true},
      {{"-q", "30,40,0"}, true},
      {{"-r", "20"}, false},
      {{"-r", "40,1.5"}, false},
      {{"-q", "30,40"}, false},
      {{"-I"}, false},
      {{"-f", "1,{1,2,3}"}, false},
      {{"-cinema2K", "24"}, false},
  };
  for (const auto& [args, lossless] : cases) {
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    SCOPED_TRACE(joined);
    CollectingReport r;
    auto argv = argvOf(args);
    EncodePlan plan = planEncoding(static_cast<int>(argv.size()), argv.data(), r);
    ASSERT_TRUE(plan.ok) << r.stdErr;
    EXPECT_EQ(encodesLosslessly(plan.options.parameters), lossless);
  }
}

}  // namespace
