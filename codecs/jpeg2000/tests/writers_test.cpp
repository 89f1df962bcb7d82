// The BMP, PGX and PNM writers: hand-checked layouts, the sample conversion,
// the file names, and the files of an independent decoder for the same
// codestream (opj_decompress).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "core/image_writers.h"
#include "core/j2k_decoder.h"
#include "fake_peers.h"
#include "image_fixtures.h"

using namespace zv::j2k;
using namespace zv::j2k::test;
namespace fs = std::filesystem;

namespace {

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

std::vector<uint8_t> readFile(const fs::path& p) {
  std::vector<uint8_t> bytes;
  EXPECT_EQ(readWholeFile(p.string(), bytes), FileResult::kOk) << p;
  return bytes;
}

fs::path scratch(const char* name) {
  fs::path dir = fs::temp_directory_path() / ("j2k_writers_" + std::to_string(::getpid())) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(SampleToByte, ShiftRoundAndCap) {
  struct Case {
    int sample, prec;
    bool sgnd;
    int expected;
  };
  const Case cases[] = {
      {100, 12, false, 6},   {120, 12, false, 8},     {4095, 12, false, 255},  {4087, 12, false, 255},
      {255, 8, false, 255},  {7, 3, false, 7},        {-5, 8, true, 123},      {-2048, 12, true, 0},
      {2047, 12, true, 255}, {65535, 16, false, 255}, {32767, 16, false, 128}, {0, 1, false, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sampleToByte(c.sample, c.prec, c.sgnd), c.expected) << c.sample << " prec " << c.prec;
  }
}

TEST(BmpWriter, ColourThreeByTwoLayout) {
  // Pixel i has components (i, 10 + i, 20 + i).
  std::vector<ComponentSpec> specs(3);
  for (int k = 0; k < 3; ++k) {
    specs[k] = {3, 2, 8, false, {}};
    for (int i = 0; i < 6; ++i) specs[k].samples.push_back(10 * k + i);
  }
  auto image = makeImage(specs);
  CollectingReport r;
  auto files = layOutBmp(*image, "x.bmp", r);
  ASSERT_EQ(files.size(), 1u);
  const auto& b = files[0].bytes;
  ASSERT_EQ(b.size(), 78u);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(le32(b, 2), 78u);
  EXPECT_EQ(le32(b, 10), 54u);
  EXPECT_EQ(le32(b, 14), 40u);
  EXPECT_EQ(le32(b, 18), 3u);
  EXPECT_EQ(le32(b, 22), 2u);
  EXPECT_EQ(b[28], 24);
  EXPECT_EQ(le32(b, 34), 24u);
  EXPECT_EQ(le32(b, 38), 7834u);
  // Bottom row first (pixels 3, 4, 5), component 2 first, then 3 padding bytes.
  const std::vector<uint8_t> rows(b.begin() + 54, b.end());
  EXPECT_EQ(rows, (std::vector<uint8_t>{23, 13, 3, 24, 14, 4, 25, 15, 5, 0, 0, 0,  //
                                        20, 10, 0, 21, 11, 1, 22, 12, 2, 0, 0, 0}));
  EXPECT_EQ(r.stdOut, "");
}

TEST(BmpWriter, GrayTwelveBitsIsShiftedWithItsMessage) {
  auto image = makeImage({{2, 1, 12, false, {100, 120}}});
  CollectingReport r;
  auto files = layOutBmp(*image, "g.bmp", r);
  ASSERT_EQ(files.size(), 1u);
  const auto& b = files[0].bytes;
  ASSERT_EQ(b.size(), 1078u + 4u);
  EXPECT_EQ(le32(b, 10), 1078u);
  EXPECT_EQ(le32(b, 46), 256u);
  EXPECT_EQ(b[54 + 4 * 7], 7);  // palette entry 7 is 7, 7, 7, 0
  EXPECT_EQ(b[54 + 4 * 7 + 3], 0);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 1078, b.end()), (std::vector<uint8_t>{6, 8, 0, 0}));
  EXPECT_EQ(r.stdOut, "BMP CONVERSION: Truncating component 0 from 12 bits to 8 bits\n");
}

TEST(PgxWriter, NamesHeadersAndByteOrder) {
  auto two = makeImage({{2, 1, 16, true, {-2, 300}}, {2, 1, 5, false, {1, 31}}});
  CollectingReport r;
  auto files = layOutPgx(*two, "dir/out.pgx", r);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "dir/out-0.pgx");
  EXPECT_EQ(files[1].name, "dir/out-1.pgx");
  const std::string h0 = "PG ML - 16 2 1\n";
  std::vector<uint8_t> e0(h0.begin(), h0.end());
  e0.insert(e0.end(), {0xFF, 0xFE, 0x01, 0x2C});
  EXPECT_EQ(files[0].bytes, e0);
  const std::string h1 = "PG ML + 5 2 1\n";
  std::vector<uint8_t> e1(h1.begin(), h1.end());
  e1.insert(e1.end(), {1, 31});
  EXPECT_EQ(files[1].bytes, e1);

  auto wide = makeImage({{1, 1, 20, false, {0x012345}}});
  files = layOutPgx(*wide, "w.pgx", r);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, "w.pgx");
  EXPECT_EQ(std::vector<uint8_t>(files[0].bytes.end() - 4, files[0].bytes.end()),
            (std::vector<uint8_t>{0x00, 0x01, 0x23, 0x45}));

  CollectingReport bad;
  EXPECT_TRUE(layOutPgx(*wide, "w.px", bad).empty());
  EXPECT_EQ(bad.stdErr, "ERROR -> Impossible happen.");
  EXPECT_EQ(writePgxImage(*wide, "w.px", bad), 1);
}

TEST(PnmWriter, GrayFormsAndNumberedNames) {
  auto two = makeImage({{2, 1, 8, false, {1, 2}}, {2, 1, 12, false, {4095, 16}}});
  CollectingReport r;
  auto files = layOutPnm(*two, "out.pgm", r);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, "out.pgm");
  EXPECT_EQ(r.stdErr, "WARNING -> [PGM files] Only the first component\n           is written to the file\n");

  CollectingReport many;
  files = layOutPnm(*two, "some/dir/out.pnm", many);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "some/dir/0.out.pnm");
  EXPECT_EQ(files[1].name, "some/dir/1.out.pnm");
  const std::string h1 = "P5\n2 1\n255\n";
  std::vector<uint8_t> e1(h1.begin(), h1.end());
  e1.insert(e1.end(), {255, 1});
  EXPECT_EQ(files[1].bytes, e1);
  EXPECT_EQ(many.stdOut, "PNM CONVERSION: Truncating component 1 from 12 bits to 8 bits\n");
  EXPECT_EQ(many.stdErr, "");

  auto small = makeImage({{1, 1, 4, false, {9}}});
  files = layOutPnm(*small, "s.pnm", many);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(std::string(files[0].bytes.begin(), files[0].bytes.end()), std::string("P5\n1 1\n15\n\x09", 11));
}

TEST(Writers, FileThatDoesNotOpen) {
  auto image = makeImage({{1, 1, 8, false, {9}}});
  CollectingReport r;
  EXPECT_EQ(writeBmpImage(*image, "/nonexistent-folder/x.bmp", r), 1);
  EXPECT_EQ(r.stdErr, "ERROR -> failed to open /nonexistent-folder/x.bmp for writing\n");
}

// Our files for a decoded codestream against those of opj_decompress, for
// widths where both pad BMP rows the same way. opj_decompress names every PGX
// components "_k" and puts a comment line into PNM headers.
TEST(Writers, MatchAnIndependentDecoder) {
  const fs::path dir = scratch("oracle");
  struct Case {
    const char* name;
    int depth;
  };
  for (const Case c : {Case{"gray", 8}, Case{"rgb", 24}}) {
    SCOPED_TRACE(c.name);
    FakeEncoderPeer peer;
    peer.pixels = {8, 3, c.depth};
    for (int i = 0; i < 24; ++i) {
      peer.image8.push_back(static_cast<uint8_t>(i * 37 + 5));
      peer.image24.push_back(static_cast<uint32_t>(i * 0x0a0b0c + 0x102030));
    }
    CollectingReport er;
    const fs::path j2k = dir / (std::string(c.name) + ".j2k");
    ASSERT_FALSE(encodeWith({"-n", "2", "-o", j2k.string()}, peer, er).empty()) << er.stdErr << er.errors;

    std::vector<uint8_t> bytes = readFile(j2k);
    DecoderOptions o;
    CollectingReport dr;
    ImagePtr image = decodeCodestream(bytes.data(), bytes.size(), kFormatJ2k, o.parameters, dr);
    ASSERT_TRUE(image);

    const std::string ext = c.depth == 8 ? "pgm" : "ppm";
    const std::string stem = (dir / c.name).string();
    const std::string command = "opj_decompress -i " + j2k.string() + " -o " + stem + ".bmp >/dev/null 2>&1 && " +
                                "opj_decompress -i " + j2k.string() + " -o " + stem + ".pgx >/dev/null 2>&1 && " +
                                "opj_decompress -i " + j2k.string() + " -o " + stem + "." + ext + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);

    CollectingReport wr;
    EXPECT_EQ(layOutBmp(*image, "x.bmp", wr)[0].bytes, readFile(stem + ".bmp"));
    auto pgx = layOutPgx(*image, "x.pgx", wr);
    ASSERT_EQ(pgx.size(), image->numcomps);
    for (size_t k = 0; k < pgx.size(); ++k) {
      const std::string theirs = stem + "_" + std::to_string(k) + ".pgx";
      EXPECT_EQ(pgx[k].bytes, readFile(theirs)) << k;
    }
    std::vector<uint8_t> theirPnm = readFile(stem + "." + ext);
    const auto comment = std::find(theirPnm.begin() + 3, theirPnm.end(), '\n');
    theirPnm.erase(theirPnm.begin() + 3, comment + 1);
    EXPECT_EQ(layOutPnm(*image, "x." + ext, wr)[0].bytes, theirPnm);
  }
}

}  // namespace
