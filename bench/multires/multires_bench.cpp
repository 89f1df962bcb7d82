// Encode and decode speed of codecPY against OpenJPEG's irreversible coder at
// a similar bit rate, on synthetic 12- and 16-bit images: both on one
// thread, and codecPY again on 8 threads. Prints MB/s (of 16-bit pixel data)
// and codecPY's speed ratios, then 8 callers decoding 512x512 (and 1024x1024)
// slices at once with 8 threads per call against the same callers with
// serial calls, then the time of each codec stage on 1 and 8 threads from
// the benchmark's own timers.
// Optional arguments: side... (default 256 512 2048). With ZV_BENCH_QUICK=1
// it takes fewer repeats and fewer slices per caller.
#include <openjpeg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "core/codec_driver.h"
#include "core/filter_bank.h"
#include "core/quantizer.h"
#include "core/stream_format.h"
#include "tests/test_images.h"
#include "tests/test_support.h"

using namespace zv::multires;
using zv::multires::testing::toBytes;

namespace {

constexpr int kQuantif = 7;
constexpr int kThreads = 8;
constexpr int kCallers = 8;

bool quick() {
    const char* q = std::getenv("ZV_BENCH_QUICK");
    return q && std::strcmp(q, "1") == 0;
}
const int kRepeats = quick() ? 3 : 7;

double seconds(const std::function<void()>& run) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Best of kRepeats runs of each, taking turns so that a busy machine slows
// them alike; every other turn goes in reverse order, so that none gains by
// going first. Seconds, in the order given.
std::vector<double> bestTimes(const std::vector<std::function<void()>>& runs) {
    std::vector<double> best(runs.size(), 1e30);
    for (int i = 0; i < kRepeats; ++i)
        for (size_t k = 0; k < runs.size(); ++k) {
            const size_t r = i % 2 ? runs.size() - 1 - k : k;
            best[r] = std::min(best[r], seconds(runs[r]));
        }
    return best;
}

double psnr(const std::vector<int32_t>& a, const std::vector<int32_t>& b, int bits) {
    double se = 0;
    for (size_t i = 0; i < a.size(); ++i) se += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    const double top = double((1 << bits) - 1);
    return se == 0 ? 999.0 : 10.0 * std::log10(top * top * double(a.size()) / se);
}

// OpenJPEG in memory.
struct Memory {
    std::vector<uint8_t> bytes;
    size_t at = 0;
};

OPJ_SIZE_T memRead(void* out, OPJ_SIZE_T n, void* user) {
    auto* m = static_cast<Memory*>(user);
    if (m->at >= m->bytes.size()) return static_cast<OPJ_SIZE_T>(-1);
    n = std::min(n, m->bytes.size() - m->at);
    std::memcpy(out, m->bytes.data() + m->at, n);
    m->at += n;
    return n;
}
OPJ_SIZE_T memWrite(void* in, OPJ_SIZE_T n, void* user) {
    auto* m = static_cast<Memory*>(user);
    if (m->at + n > m->bytes.size()) m->bytes.resize(m->at + n);
    std::memcpy(m->bytes.data() + m->at, in, n);
    m->at += n;
    return n;
}
OPJ_OFF_T memSkip(OPJ_OFF_T n, void* user) {
    auto* m = static_cast<Memory*>(user);
    const OPJ_OFF_T to = std::max<OPJ_OFF_T>(0, OPJ_OFF_T(m->at) + n);
    m->at = size_t(to);
    if (m->at > m->bytes.size() && n > 0) m->bytes.resize(m->at);
    return n;
}
OPJ_BOOL memSeek(OPJ_OFF_T to, void* user) {
    auto* m = static_cast<Memory*>(user);
    m->at = size_t(to);
    return OPJ_TRUE;
}

opj_stream_t* memoryStream(Memory& m, bool input) {
    opj_stream_t* s = opj_stream_create(1 << 16, input ? OPJ_TRUE : OPJ_FALSE);
    opj_stream_set_user_data(s, &m, nullptr);
    opj_stream_set_user_data_length(s, m.bytes.size());
    opj_stream_set_read_function(s, memRead);
    opj_stream_set_write_function(s, memWrite);
    opj_stream_set_skip_function(s, memSkip);
    opj_stream_set_seek_function(s, memSeek);
    return s;
}

std::vector<uint8_t> openjpegEncode(const std::vector<int32_t>& px, int side, int bits, double ratio) {
    opj_cparameters_t p;
    opj_set_default_encoder_parameters(&p);
    p.irreversible = 1;
    p.tcp_numlayers = 1;
    p.tcp_rates[0] = float(ratio);
    p.cp_disto_alloc = 1;
    opj_image_cmptparm_t cp{};
    cp.dx = cp.dy = 1;
    cp.w = cp.h = OPJ_UINT32(side);
    cp.prec = OPJ_UINT32(bits);
    cp.sgnd = 0;
    opj_image_t* image = opj_image_create(1, &cp, OPJ_CLRSPC_GRAY);
    image->x1 = image->y1 = OPJ_UINT32(side);
    std::copy(px.begin(), px.end(), image->comps[0].data);
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
    opj_codec_set_threads(codec, 1);
    Memory m;
    opj_stream_t* s = memoryStream(m, false);
    const bool ok = opj_setup_encoder(codec, &p, image) && opj_start_compress(codec, image, s) &&
                    opj_encode(codec, s) && opj_end_compress(codec, s);
    opj_stream_destroy(s);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    if (!ok) throw std::runtime_error("OpenJPEG encoding failed");
    m.bytes.resize(m.at);
    return m.bytes;
}

std::vector<int32_t> openjpegDecode(const std::vector<uint8_t>& stream) {
    Memory m;
    m.bytes = stream;
    opj_dparameters_t p;
    opj_set_default_decoder_parameters(&p);
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
    opj_codec_set_threads(codec, 1);
    opj_stream_t* s = memoryStream(m, true);
    opj_image_t* image = nullptr;
    const bool ok = opj_setup_decoder(codec, &p) && opj_read_header(s, codec, &image) && opj_decode(codec, s, image) &&
                    opj_end_decompress(codec, s);
    std::vector<int32_t> px;
    if (ok) px.assign(image->comps[0].data, image->comps[0].data + size_t(image->comps[0].w) * image->comps[0].h);
    opj_stream_destroy(s);
    opj_destroy_codec(codec);
    if (image) opj_image_destroy(image);
    if (!ok) throw std::runtime_error("OpenJPEG decoding failed");
    return px;
}

std::vector<uint32_t> bytesToWords(const std::vector<uint8_t>& bytes) {
    std::vector<uint32_t> words(bytes.size() / 4);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = (uint32_t(bytes[4 * i]) << 24) | (uint32_t(bytes[4 * i + 1]) << 16) |
                   (uint32_t(bytes[4 * i + 2]) << 8) | uint32_t(bytes[4 * i + 3]);
    return words;
}

void printStageRow(const char* what, int threads, double filter, double quantise, double entropy, double whole) {
    std::printf("%-9s %-8d %9.1f %9.1f %9.1f %9.1f %9.1f\n", what, threads, filter, quantise, entropy,
                std::max(0.0, whole - filter - quantise - entropy), whole);
}

// The stages of a side x side 12-bit encode and decode, each timed by itself
// (best of kRepeats); "rest" is the whole call less the stages: pixel input
// and output, checks, allocation and page faults.
void printStages(int side) {
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    const auto px = testing::makeImage(side, side, 12, testing::Content::Edged, 7);
    std::printf("\nStages of the %dx%d/12 image, ms (best of %d):\n", side, side, kRepeats);
    std::printf("%-9s %-8s %9s %9s %9s %9s %9s\n", "", "threads", "filter", "quantise", "entropy", "rest", "whole");
    for (int threads : {1, kThreads}) {
        const CompressRequest q = testing::compressRequest(px, side, side, kQuantif, threads);
        double whole = 1e30;
        CompressOutcome enc;
        for (int i = 0; i < kRepeats; ++i) whole = std::min(whole, seconds([&] { enc = compressImage(q); }) * 1e3);
        const auto bytes = toBytes(enc.stream);
        const double step = double(quantizationStep(4095, kQuantif));
        double filter = 1e30, quantise = 1e30, entropy = 1e30;
        for (int i = 0; i < kRepeats; ++i) {
            SubbandPyramid pyramid = allocatePyramid(side, kLevels);
            for (int r = 0; r < side; ++r)
                for (int c = 0; c < side; ++c) pyramid[0][0](r, c) = float(px[size_t(r) * side + c]);
            FilterScratch fs;
            const auto t0 = Clock::now();
            forwardTransform(pyramid, kLevels, fs, threads);
            const auto t1 = Clock::now();
            quantizeSubbands(pyramid, pyramid, kLevels, step, threads);
            const auto t2 = Clock::now();
            std::vector<uint32_t> words;
            BitWriter w(words);
            BandScratch bs;
            maEncode(pyramid, kLevels, step, side, side, w, bs, threads);
            const auto t3 = Clock::now();
            filter = std::min(filter, ms(t0, t1));
            quantise = std::min(quantise, ms(t1, t2));
            entropy = std::min(entropy, ms(t2, t3));
        }
        printStageRow("encode", threads, filter, quantise, entropy, whole);

        DecompressRequest d;
        d.bytes = bytes.data();
        d.bytesLength = d.sizeCircular = int32_t(bytes.size());
        d.pixelsLength = int64_t(px.size());
        d.threads = threads;
        whole = 1e30;
        for (int i = 0; i < kRepeats; ++i) whole = std::min(whole, seconds([&] { (void)decompressImage(d); }) * 1e3);
        filter = quantise = entropy = 1e30;
        for (int i = 0; i < kRepeats; ++i) {
            CallState call;
            BitReader reader(bytes.data(), int64_t(bytes.size()), 0, call);
            StreamHeader header;
            readHeader(reader, header);
            SubbandPyramid pyramid = allocatePyramid(side, kLevels);
            BandScratch bs;
            FilterScratch fs;
            const auto t0 = Clock::now();
            maDecode(reader, header, pyramid, bs, call, threads);
            const auto t1 = Clock::now();
            dequantizeSubbands(pyramid, pyramid, kLevels, stepFromCode(header.stepCode), threads);
            const auto t2 = Clock::now();
            inverseTransform(pyramid, kLevels, fs, call, threads);
            const auto t3 = Clock::now();
            entropy = std::min(entropy, ms(t0, t1));
            quantise = std::min(quantise, ms(t1, t2));
            filter = std::min(filter, ms(t2, t3));
        }
        printStageRow("decode", threads, filter, quantise, entropy, whole);
    }
}

// kCallers threads, each decoding slicesPerCaller slices (12-bit) one after
// another, as Java threads decoding a series do: once with kThreads threads
// per call and once with serial calls, taking turns. Prints the throughput
// of both and their ratio; false when a slice decodes wrong.
bool concurrentCallers(int side, int slicesPerCaller) {
    std::vector<std::vector<int32_t>> images;
    std::vector<std::vector<uint8_t>> streams;
    for (int i = 0; i < kCallers; ++i) {
        images.push_back(testing::makeImage(side, side, 12, testing::Content::Edged, 40 + i));
        streams.push_back(
            toBytes(compressImage(testing::compressRequest(images.back(), side, side, kQuantif, 1)).stream));
    }
    std::vector<std::vector<int32_t>> expected;
    for (const auto& bytes : streams) {
        expected.push_back(decompressImage(testing::decompressRequest(bytes, int64_t(side) * side, 1)).pixels);
    }
    bool wrong = false;
    auto run = [&](int threadsPerCall) {
        std::vector<char> bad(kCallers, 0);
        std::vector<std::thread> callers;
        for (int c = 0; c < kCallers; ++c) {
            callers.emplace_back([&, c] {
                for (int s = 0; s < slicesPerCaller; ++s) {
                    const auto& bytes = streams[size_t((c + s) % kCallers)];
                    const auto d = testing::decompressRequest(bytes, int64_t(side) * side, threadsPerCall);
                    if (decompressImage(d).pixels != expected[size_t((c + s) % kCallers)]) bad[size_t(c)] = 1;
                }
            });
        }
        for (auto& t : callers) t.join();
        for (char b : bad) wrong = wrong || b;
    };
    const auto times = bestTimes({[&] { run(kThreads); }, [&] { run(1); }});
    if (wrong) {
        std::fprintf(stderr, "codecPY: a slice decoded by concurrent callers differs\n");
        return false;
    }
    const double megabytes = double(kCallers) * slicesPerCaller * side * side * 2 / 1e6;
    std::printf("\n%d callers at once, each decoding %d slice(s) of %dx%d/12 (best of %d, taking turns):\n", kCallers,
                slicesPerCaller, side, side, kRepeats);
    std::printf("%-26s %9s\n", "", "MB/s");
    std::printf("%-26s %9.1f\n", "serial calls", megabytes / times[1]);
    std::printf("%-26s %9.1f\n", "8 threads per call", megabytes / times[0]);
    std::printf("%-26s %8.2fx\n", "ratio (threaded/serial)", times[1] / times[0]);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sides;
    for (int i = 1; i < argc; ++i) sides.push_back(std::atoi(argv[i]));
    if (sides.empty()) sides = {256, 512, 2048};

    std::printf(
        "codecPY (quantif %d) against OpenJPEG %s (irreversible 9/7, same bit rate), one thread each,\n"
        "and codecPY on %d threads; best of %d, the runs taking turns\n",
        kQuantif, opj_version(), kThreads, kRepeats);
    std::printf("MB/s counts the image as 16-bit pixels; x%d: codecPY's speed-up on %d threads over 1.\n\n", kThreads,
                kThreads);
    std::printf("%-12s %7s | %9s %9s %7s %9s %6s | %9s %9s %7s %9s %6s | %9s %9s\n", "image", "bpp", "enc MB/s",
                "OPJ enc", "ratio", "enc 8thr", "x8", "dec MB/s", "OPJ dec", "ratio", "dec 8thr", "x8", "PSNR dB",
                "OPJ PSNR");
    for (int side : sides) {
        for (int bits : {12, 16}) {
            const auto px = testing::makeImage(side, side, bits, testing::Content::Edged, 7);
            const double megabytes = double(px.size()) * 2 / 1e6;

            const CompressRequest q = testing::compressRequest(px, side, side, kQuantif, 1);
            CompressRequest q8 = q;
            q8.threads = kThreads;
            // A first run of each fixes the streams, and OpenJPEG's bit rate from codecPY's.
            CompressOutcome enc = compressImage(q);
            if (enc.result != kOk) {
                std::fprintf(stderr, "codecPY compress failed: %d\n", enc.result);
                return 1;
            }
            const auto bytes = toBytes(enc.stream);
            const double bpp = double(bytes.size()) * 8 / double(px.size());
            std::vector<uint8_t> j2k = openjpegEncode(px, side, bits, bits / bpp);
            CompressOutcome enc8;
            const auto encodeTimes = bestTimes({[&] { enc = compressImage(q); }, [&] { enc8 = compressImage(q8); },
                                                [&] { j2k = openjpegEncode(px, side, bits, bits / bpp); }});
            const double encodeTime = encodeTimes[0], encodeTime8 = encodeTimes[1], opjEncodeTime = encodeTimes[2];
            if (enc8.stream != bytesToWords(bytes)) {
                std::fprintf(stderr, "codecPY: the stream on %d threads differs\n", kThreads);
                return 1;
            }

            DecompressRequest d;
            d.bytes = bytes.data();
            d.bytesLength = d.sizeCircular = int32_t(bytes.size());
            d.pixelsLength = int64_t(px.size());
            d.threads = 1;
            DecompressRequest d8 = d;
            d8.threads = kThreads;
            DecompressOutcome dec, dec8;
            std::vector<int32_t> opjPixels;
            const auto decodeTimes = bestTimes({[&] { dec = decompressImage(d); }, [&] { dec8 = decompressImage(d8); },
                                                [&] { opjPixels = openjpegDecode(j2k); }});
            const double decodeTime = decodeTimes[0], decodeTime8 = decodeTimes[1], opjDecodeTime = decodeTimes[2];
            if (dec.result != kOk) {
                std::fprintf(stderr, "codecPY decompress failed: %d\n", dec.result);
                return 1;
            }
            if (dec8.pixels != dec.pixels) {
                std::fprintf(stderr, "codecPY: the pixels on %d threads differ\n", kThreads);
                return 1;
            }

            char name[32];
            std::snprintf(name, sizeof name, "%dx%d/%d", side, side, bits);
            std::printf(
                "%-12s %7.3f | %9.1f %9.1f %6.2fx %9.1f %5.2fx | %9.1f %9.1f %6.2fx %9.1f %5.2fx | %9.2f %9.2f\n", name,
                bpp, megabytes / encodeTime, megabytes / opjEncodeTime, opjEncodeTime / encodeTime,
                megabytes / encodeTime8, encodeTime / encodeTime8, megabytes / decodeTime, megabytes / opjDecodeTime,
                opjDecodeTime / decodeTime, megabytes / decodeTime8, decodeTime / decodeTime8,
                psnr(px, dec.pixels, bits), psnr(px, opjPixels, bits));
            std::printf("%-12s %7.3f   (OpenJPEG stream: %zu bytes, codecPY: %zu bytes)\n", "",
                        double(j2k.size()) * 8 / double(px.size()), j2k.size(), bytes.size());
        }
    }
    // 512x512: the slices of a CT series; 1024x1024: large enough for threads per call.
    if (!concurrentCallers(512, quick() ? 4 : 16) || !concurrentCallers(1024, quick() ? 1 : 4)) return 1;
    printStages(sides.back());
    return 0;
}
