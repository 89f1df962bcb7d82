// The JPEG core of one build without a JVM: round trips through the memory
// destination and source, the routing of the library's errors and warnings
// and of the callbacks' refusals, the size check and the working-memory
// limit that stop a forged header, and (12-bit build) the sample shifts.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>

#include "core_harness.h"
#include "jpeg_library.h"
#include "sample_shift.h"

namespace {

using namespace zv::jpegtest;

constexpr unsigned kTop = (1u << ZV_JPEG_BITS) - 1;

// A smooth pattern with an edge, over the whole sample range.
std::vector<Sample> pattern(int width, int height, unsigned top = kTop) {
  std::vector<Sample> v(std::size_t(width) * std::size_t(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double s = 0.5 + 0.35 * std::sin(x / 7.0) * std::cos(y / 5.0) + (x > width / 2 ? 0.1 : -0.1);
      v[std::size_t(y) * width + x] = static_cast<Sample>(std::lround(std::clamp(s, 0.0, 1.0) * top));
    }
  }
  return v;
}

double psnr(const std::vector<Sample>& a, const std::vector<Sample>& b, unsigned top) {
  double se = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = double(static_cast<std::uint16_t>(a[i])) - double(static_cast<std::uint16_t>(b[i]));
    se += d * d;
  }
  return se == 0 ? 999.0 : 10.0 * std::log10(double(top) * top * double(a.size()) / se);
}

std::vector<unsigned char> fixture(const char* name) {
  std::ifstream in(std::string(ZV_JPEG_FIXTURES) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Where a marker's segment starts (its 0xFF), or 0.
std::size_t findMarker(const std::vector<unsigned char>& s, unsigned char marker) {
  for (std::size_t i = 2; i + 1 < s.size(); ++i) {
    if (s[i] == 0xFF && s[i + 1] == marker) return i;
  }
  return 0;
}

// The stream with the frame header's size replaced.
std::vector<unsigned char> withSize(std::vector<unsigned char> s, unsigned char sof, unsigned width, unsigned height) {
  const std::size_t at = findMarker(s, sof);
  EXPECT_NE(at, 0u);
  s[at + 5] = static_cast<unsigned char>(height >> 8);
  s[at + 6] = static_cast<unsigned char>(height);
  s[at + 7] = static_cast<unsigned char>(width >> 8);
  s[at + 8] = static_cast<unsigned char>(width);
  return s;
}

// A progressive stream of the image, made by the library itself through the
// core's memory destination. Plain C data only on this frame: the error exit
// may jump back into it.
struct ProgressiveRun {
  jpeg_compress_struct cinfo;
  codec::JniErrorManager err;
};

bool runProgressive(ProgressiveRun& run, const Sample* image, int width, int height,
                    const codec::CompressCallbacks* callbacks) {
  j_compress_ptr cinfo = &run.cinfo;
  codec::setupErrorManager(reinterpret_cast<j_common_ptr>(cinfo), &run.err, callbacks->message, callbacks->context);
  if (setjmp(run.err.jump)) {
    jpeg_destroy_compress(cinfo);
    return false;
  }
  jpeg_create_compress(cinfo);
  cinfo->image_width = static_cast<JDIMENSION>(width);
  cinfo->image_height = static_cast<JDIMENSION>(height);
  cinfo->input_components = 1;
  cinfo->in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(cinfo);
  jpeg_simple_progression(cinfo);
  codec::setJniDestination(cinfo, 4096, callbacks);
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    JSAMPROW row = const_cast<JSAMPLE*>(reinterpret_cast<const JSAMPLE*>(image) + cinfo->next_scanline * width);
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  jpeg_destroy_compress(cinfo);
  return true;
}

std::vector<unsigned char> progressiveStream(int width, int height) {
  const std::vector<Sample> image = pattern(width, height);
  Calls calls;
  const codec::CompressCallbacks callbacks{&calls, onMessage, readSamples, takeStream};
  ProgressiveRun run{};
  EXPECT_TRUE(runProgressive(run, image.data(), width, height, &callbacks));
  EXPECT_NE(findMarker(calls.stream, 0xC2), 0u) << "not a progressive stream";
  return calls.stream;
}

TEST(JpegCore, RoundTripsThroughTheMemoryManagers) {
  struct Case {
    int width, height, quality;
    double minPsnr;
  };
  const Case cases[] = {
      {1, 1, 90, 30}, {2, 3, 75, 25}, {13, 7, 90, 30}, {64, 48, 90, 35}, {300, 2, 100, 40}, {8, 500, 50, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " q" + std::to_string(c.quality));
    const std::vector<Sample> image = pattern(c.width, c.height);
    Calls calls;
    ASSERT_TRUE(compress(image, c.width, c.height, c.quality, calls));
    EXPECT_TRUE(calls.messages.empty());
    ASSERT_EQ(calls.streamsTaken, 1);
    ASSERT_GE(calls.stream.size(), 4u);
    EXPECT_EQ(calls.stream[0], 0xFF);
    EXPECT_EQ(calls.stream[1], 0xD8);
    EXPECT_EQ(calls.stream[calls.stream.size() - 2], 0xFF);
    EXPECT_EQ(calls.stream.back(), 0xD9);
    // The smallest images outgrow the first chunk (two bytes a sample, at least 256): the destination grows.
    if (calls.stream.size() > std::max<std::size_t>(256, image.size() * 2)) {
      EXPECT_GT(calls.chunks, 1);
    }

    Calls back;
    ASSERT_TRUE(decompress(calls.stream, back));
    EXPECT_TRUE(back.messages.empty());
    EXPECT_EQ(back.accepted, std::vector<std::uint64_t>{image.size()});
    EXPECT_EQ(back.made, 1);
    EXPECT_EQ(back.done, 1);
    EXPECT_TRUE(back.doneOk);
    ASSERT_EQ(back.decoded.size(), image.size());
    EXPECT_GT(psnr(image, back.decoded, kTop), c.minPsnr);
  }
}

TEST(JpegCore, ProgressiveStreamsDecode) {
  const std::vector<unsigned char> stream = progressiveStream(40, 24);
  Calls calls;
  ASSERT_TRUE(decompress(stream, calls));
  EXPECT_GT(psnr(pattern(40, 24), calls.decoded, kTop), 30);
}

TEST(JpegCore, CompressFailuresReachTheMessageCallback) {
  struct Case {
    const char* name;
    int width, height;
    std::uint64_t sampleCount;
    const char* refuseRead;
    const char* refuseStream;
    const char* message;  // nullptr: any library text
  };
  const Case cases[] = {
      {"too few samples", 4, 4, 15, nullptr, nullptr, "compress(): the image holds 15 samples, fewer than 4 x 4"},
      {"no width", 0, 4, 16, nullptr, nullptr, nullptr},
      {"negative height", 4, -1, 16, nullptr, nullptr, nullptr},
      {"read refused", 4, 4, 16, "no samples today", nullptr, "no samples today"},
      {"stream refused", 4, 4, 16, nullptr, "no room for the stream", "no room for the stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Sample> image = pattern(4, 4);
    Calls calls;
    calls.refuseRead = c.refuseRead;
    calls.refuseStream = c.refuseStream;
    EXPECT_FALSE(compress(image, c.width, c.height, 90, calls, 0, c.sampleCount));
    ASSERT_EQ(calls.messages.size(), 1u);
    if (c.message) {
      EXPECT_EQ(calls.messages[0], c.message);
    }
    EXPECT_FALSE(calls.messages[0].empty());
  }
}

TEST(JpegCore, DecompressFailuresReachTheMessageCallback) {
  Calls made;
  const std::vector<Sample> image = pattern(64, 48);
  ASSERT_TRUE(compress(image, 64, 48, 90, made));
  const std::vector<unsigned char> good = made.stream;
  std::vector<unsigned char> longSegment = good;  // an APP segment that claims more bytes than follow
  longSegment.resize(20);
  const unsigned char app[] = {0xFF, 0xD8, 0xFF, 0xE5, 0x7F, 0xFF};
  std::copy(std::begin(app), std::end(app), longSegment.begin());

  struct Case {
    const char* name;
    std::vector<unsigned char> stream;
    const char* message;
  };
  const Case cases[] = {
      {"not a JPEG", {'h', 'e', 'l', 'l', 'o'}, "Not a JPEG file: starts with 0x68 0x65"},
      {"empty", {}, "Empty input file"},
      {"header cut short", std::vector<unsigned char>(good.begin(), good.begin() + 40), "Premature end of input file"},
      {"segment beyond the end", longSegment, "Premature end of input file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Calls calls;
    EXPECT_FALSE(decompress(c.stream, calls));
    EXPECT_EQ(calls.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(calls.made, 0);
    EXPECT_EQ(calls.done, 0);
  }
}

TEST(JpegCore, ACutStreamKeepsTheRowsDecodedBeforeTheCut) {
  const std::vector<Sample> image = pattern(64, 48);
  Calls made;
  ASSERT_TRUE(compress(image, 64, 48, 90, made));
  Calls whole;
  ASSERT_TRUE(decompress(made.stream, whole));

  Calls cut;
  const std::vector<unsigned char> half(made.stream.begin(), made.stream.begin() + made.stream.size() / 2);
  EXPECT_FALSE(decompress(half, cut));
  EXPECT_EQ(cut.messages, std::vector<std::string>{"Premature end of input file"});
  EXPECT_EQ(cut.done, 1);
  EXPECT_FALSE(cut.doneOk);
  ASSERT_EQ(cut.decoded.size(), image.size());
  const std::size_t firstRows = 8 * 64, lastRow = 47 * 64;
  EXPECT_TRUE(std::equal(whole.decoded.begin(), whole.decoded.begin() + firstRows, cut.decoded.begin()));
  EXPECT_TRUE(std::all_of(cut.decoded.begin() + lastRow, cut.decoded.end(), [](Sample s) { return s == 0; }));
}

TEST(JpegCore, TheCallersRefusalsFailTheCall) {
  Calls made;
  ASSERT_TRUE(compress(pattern(16, 16), 16, 16, 90, made));

  Calls tooLarge;
  tooLarge.maxSamples = 255;
  EXPECT_FALSE(decompress(made.stream, tooLarge));
  EXPECT_EQ(tooLarge.accepted, std::vector<std::uint64_t>{256});
  EXPECT_EQ(tooLarge.messages, std::vector<std::string>{"refused 256 samples"});
  EXPECT_EQ(tooLarge.made, 0);

  Calls noRoom;
  noRoom.refuseMake = "no room here";
  EXPECT_FALSE(decompress(made.stream, noRoom));
  EXPECT_EQ(noRoom.messages, std::vector<std::string>{"no room here"});
  EXPECT_EQ(noRoom.made, 1);
  EXPECT_EQ(noRoom.done, 0);
}

// A tiny stream whose header claims 65500 x 65500 samples: refused from the
// header alone, before the library allocates or decodes for the image (it
// would otherwise take gigabytes for a progressive stream's coefficients).
TEST(JpegCore, AForgedHeaderIsRefusedBeforeTheLibraryWorks) {
  const std::vector<unsigned char> forged = withSize(progressiveStream(16, 16), 0xC2, 65500, 65500);
  Calls calls;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(decompress(forged, calls));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
  EXPECT_EQ(calls.accepted, std::vector<std::uint64_t>{4290250000u});
  EXPECT_EQ(calls.messages, std::vector<std::string>{"refused 4290250000 samples"});
  EXPECT_EQ(calls.made, 0);

  // Within the limit the size passes: the library pads the missing data (it
  // holds 16 x 16 samples' worth) with a warning, within the working memory
  // that the size allows.
  const std::vector<unsigned char> large = withSize(progressiveStream(16, 16), 0xC2, 4000, 3000);
  Calls padded;
  EXPECT_TRUE(decompress(large, padded));
  EXPECT_EQ(padded.accepted, std::vector<std::uint64_t>{12000000});
  EXPECT_EQ(padded.messages, std::vector<std::string>{"Corrupt JPEG data: premature end of data segment"});
  EXPECT_EQ(padded.decoded.size(), 12000000u);
}

// The working-memory limit on a record: requests count against it, and the
// first one beyond it fails the call with the bridge's text.
struct LimitRun {
  jpeg_decompress_struct cinfo;
  codec::JniErrorManager err;
  codec::MemoryLimit limit;
  int granted;
};

bool runLimit(LimitRun& run, Calls* calls, std::uint64_t limit) {
  j_decompress_ptr cinfo = &run.cinfo;
  auto common = reinterpret_cast<j_common_ptr>(cinfo);
  codec::setupErrorManager(common, &run.err, onMessage, calls);
  if (setjmp(run.err.jump)) {
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  jpeg_create_decompress(cinfo);
  codec::setMemoryLimit(common, &run.limit, limit);
  (*cinfo->mem->alloc_small)(common, JPOOL_IMAGE, 1000);
  ++run.granted;
  (*cinfo->mem->alloc_sarray)(common, JPOOL_IMAGE, 100, 20);  // 2000 samples
  ++run.granted;
  (*cinfo->mem->request_virt_barray)(common, JPOOL_IMAGE, TRUE, 1000, 1000, 1);  // 128 MB of blocks
  ++run.granted;
  jpeg_destroy_decompress(cinfo);
  return true;
}

TEST(JpegCore, TheWorkingMemoryLimitHolds) {
  const std::uint64_t limit = 1000 + 2000 * sizeof(JSAMPLE) + 4096;
  Calls calls;
  LimitRun run{};
  EXPECT_FALSE(runLimit(run, &calls, limit));
  EXPECT_EQ(run.granted, 2);
  EXPECT_EQ(calls.messages, std::vector<std::string>{"decompress(): the stream needs more than " +
                                                     std::to_string(limit) + " bytes of working memory"});

  Calls roomy;
  LimitRun enough{};
  EXPECT_TRUE(runLimit(enough, &roomy, std::uint64_t{1} << 30));
  EXPECT_EQ(enough.granted, 3);
}

TEST(JpegCore, AWarningLetsTheCallFinish) {
  // A 16-bit lossless stream: the library scales it down and warns.
  const std::vector<unsigned char> stream = fixture("lossless16.jpg");
  const std::vector<unsigned char> raw = fixture("lossless16.raw");
  ASSERT_FALSE(stream.empty());
  ASSERT_EQ(raw.size(), 13u * 7u * 2u);
  Calls calls;
  ASSERT_TRUE(decompress(stream, calls));
  EXPECT_EQ(calls.messages,
            std::vector<std::string>{"Must downscale data from 16 bits to " + std::to_string(ZV_JPEG_BITS)});
  ASSERT_EQ(calls.decoded.size(), 13u * 7u);
  for (std::size_t i = 0; i < calls.decoded.size(); ++i) {
    const unsigned original = raw[2 * i] | (raw[2 * i + 1] << 8);
    EXPECT_EQ(static_cast<std::uint16_t>(calls.decoded[i]), original >> (16 - ZV_JPEG_BITS)) << "sample " << i;
  }
}

#if ZV_JPEG_BITS == 12
TEST(JpegCore, WideSamplesAreShiftedIntoTwelveBits) {
  const std::vector<Sample> wide = pattern(32, 16, 16383);
  Calls made;
  ASSERT_TRUE(compress(wide, 32, 16, 95, made, 2));
  EXPECT_EQ(wide, pattern(32, 16, 16383)) << "the caller's samples changed";
  Calls back;
  ASSERT_TRUE(decompress(made.stream, back));
  std::vector<Sample> expected(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i)
    expected[i] = static_cast<Sample>(static_cast<std::uint16_t>(wide[i]) >> 2);
  EXPECT_GT(psnr(expected, back.decoded, 4095), 35);
}

TEST(SampleShift, ShiftsAndTheirAmounts) {
  struct Case {
    std::uint16_t largest;
    unsigned shift;
  };
  for (const Case& c : {Case{0, 0}, Case{4095, 0}, Case{4096, 1}, Case{8191, 1}, Case{8192, 2}, Case{32767, 3},
                        Case{32768, 4}, Case{65535, 4}}) {
    EXPECT_EQ(zv::jpeg::rightShiftFor(c.largest), c.shift) << c.largest;
  }
  const std::int16_t samples[] = {0, 4095, 4096, -1, -32768};
  EXPECT_EQ(zv::jpeg::largestSample(samples, 5), 65535);
  EXPECT_EQ(zv::jpeg::largestSample(samples, 3), 4096);

  std::int16_t right[] = {-1, 4096, 7};
  zv::jpeg::shiftRight(right, 3, 4);
  EXPECT_EQ(right[0], 4095);
  EXPECT_EQ(right[1], 256);
  EXPECT_EQ(right[2], 0);

  for (const auto& [field, shift] :
       {std::pair{0, 0u}, {3, 3u}, {256, 0u}, {259, 3u}, {15, 15u}, {16, 16u}, {200, 16u}, {-1, 16u}}) {
    EXPECT_EQ(zv::jpeg::leftShiftFromField(field), shift) << field;
  }
  std::int16_t left[] = {1, 4095, -1};
  zv::jpeg::shiftLeft(left, 3, 4);
  EXPECT_EQ(left[0], 16);
  EXPECT_EQ(static_cast<std::uint16_t>(left[1]), 65520);
  EXPECT_EQ(static_cast<std::uint16_t>(left[2]), 65520);
  zv::jpeg::shiftLeft(left, 3, 16);
  EXPECT_EQ(left[0], 0);
}
#endif

}  // namespace
