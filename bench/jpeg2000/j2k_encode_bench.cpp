// The cost of the encoder's core over the library's encoding alone, lossless,
// on a 2048 x 2048 image of 16-bit samples: an ordinary encode (no tiles, and
// 512 x 512 tiles), whose stream is indexed and returned as written, and a
// checked encode (tile-parts), whose stream is decoded and compared with the
// image before it is returned. The library alone builds the same image and
// encodes it with the same parameters into memory, without packet lengths.
// Both take turns, best of several, and the ratios are printed. With
// ZV_BENCH_QUICK=1 the image is 1024 x 1024 and the repeats fewer.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/encode_check.h"
#include "core/j2k_encoder.h"
#include "tests/fake_peers.h"

using namespace zv::j2k;
using namespace zv::j2k::test;

namespace {

bool quick() {
    const char* q = std::getenv("ZV_BENCH_QUICK");
    return q && std::strcmp(q, "1") == 0;
}

double seconds(const std::function<void()>& run) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A CT-like slice: smooth structure over the whole 16-bit range with noise.
FakeEncoderPeer slice(int side) {
    FakeEncoderPeer peer;
    peer.pixels = {side, side, 16};
    uint32_t seed = 12345;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int dx = x - side / 2, dy = y - side / 2;
            const int body = (dx * dx + dy * dy) < side * side / 5 ? 30000 : 2000;
            const int v = body + ((x * 13) ^ (y * 7)) % 4096 + static_cast<int>((seed >> 16) % 512) + (x + y) * 4;
            peer.image16.push_back(static_cast<uint16_t>(std::min(v, 65535)));
        }
    }
    peer.compressedStream.assign(static_cast<size_t>(side) * side * 3, 0);
    return peer;
}

struct Variant {
    const char* name;
    std::vector<std::string> args;
};

}  // namespace

int main() {
    const int side = quick() ? 1024 : 2048;
    const int repeats = quick() ? 3 : 7;
    FakeEncoderPeer peer = slice(side);
    const std::vector<Variant> variants = {
        {"no tiles", {}},
        {"-t 512,512", {"-t", "512,512"}},
        {"-TP R (checked)", {"-TP", "R"}},
    };
    std::printf("JPEG 2000 lossless encode of %dx%d 16-bit samples, ms (best of %d, taking turns)\n", side, side,
                repeats);
    std::printf("%-18s %10s %10s %8s %8s %10s\n", "", "ours", "library", "ratio", "target", "bytes");
    for (const Variant& v : variants) {
        size_t ourBytes = 0, libraryBytes = 0;
        bool checked = false;
        auto ours = [&] {
            CollectingReport r;
            auto argv = argvOf(v.args);
            EncodePlan plan = planEncoding(static_cast<int>(argv.size()), argv.data(), r);
            const EncodeResult result = encodeImage(plan, peer.javaPixels(), r);
            ourBytes = result.ok ? result.codestream.size() : 0;
        };
        auto library = [&] {
            CollectingReport r;
            auto argv = argvOf(v.args);
            EncodePlan plan = planEncoding(static_cast<int>(argv.size()), argv.data(), r);
            ImagePtr image = prepareEncoding(plan, peer.javaPixels(), r);
            checked = decodeBeforeReturning(plan.options.parameters, *image, true);
            OutputBuffer out;
            libraryBytes = image && encodeWithLibrary(plan.options, *image, out, r, false) ? out.bytes().size() : 0;
        };
        double best[2] = {1e30, 1e30};
        for (int i = 0; i < repeats; ++i) {
            if (i % 2) {
                best[1] = std::min(best[1], seconds(library));
                best[0] = std::min(best[0], seconds(ours));
            } else {
                best[0] = std::min(best[0], seconds(ours));
                best[1] = std::min(best[1], seconds(library));
            }
        }
        if (ourBytes == 0 || ourBytes != libraryBytes) {
            std::printf("%-18s the streams differ: ours %zu bytes, the library's %zu\n", v.name, ourBytes,
                        libraryBytes);
            return 1;
        }
        std::printf("%-18s %10.1f %10.1f %8.3f %8.2f %10zu\n", v.name, best[0] * 1e3, best[1] * 1e3, best[0] / best[1],
                    checked ? 2.2 : 1.05, ourBytes);
    }
    return 0;
}
