#include "core/codec_driver.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <new>
#include <utility>

#include "core/band_coder.h"
#include "core/filter_bank.h"
#include "core/quantizer.h"
#include "core/stream_format.h"
#include "core/thread_pool.h"

namespace zv::multires {

namespace {

// Every finite coded value of the detail bands must fit an int, and the
// lowest band must come back exactly through the predictor. The rows of a
// band are looked at side by side.
bool codedValuesAreExact(const SubbandPyramid& pyramid, int levels, int threads) {
    std::atomic<bool> exact{true};
    for (int l = 1; l <= levels; ++l) {
        for (int e = 1; e <= 3; ++e) {
            const Picture<float>& band = pyramid[l][e];
            const int w = band.width();
            parallelFor(band.height(), threads, std::max(1, 65536 / std::max(w, 1)), [&](int64_t begin, int64_t end) {
                for (int r = static_cast<int>(begin); r < end && exact.load(std::memory_order_relaxed); ++r) {
                    const float* row = band.row(r);
                    for (int c = 0; c < w; ++c)
                        if (std::isfinite(row[c]) && std::fabs(row[c]) >= 2147483648.0f) exact = false;
                }
            });
            if (!exact) return false;
        }
    }
    return lowresIsExact(pyramid[levels][0]);
}

}  // namespace

int threadsForPicture(int64_t side, int threads) { return side * side < kMinThreadedPixels ? 1 : threads; }

int32_t lossyCompress(double step, Picture<float>&& image, int widthOrig, int heightOrig, std::vector<uint32_t>& stream,
                      int threads) {
    const int N = image.width();
    SubbandPyramid pyramid(kLevels + 1);
    pyramid[0][0] = std::move(image);
    for (int l = 1; l <= kLevels; ++l)
        for (auto& entry : pyramid[l]) entry.resizePicture(N >> l, N >> l);

    FilterScratch filterScratch;
    forwardTransform(pyramid, kLevels, filterScratch, threads);
    // The picture and the approximations above the last level are not coded: free them first.
    filterScratch = FilterScratch();
    pyramid[0][0] = Picture<float>();
    for (int l = 1; l < kLevels; ++l) pyramid[l][0] = Picture<float>();

    quantizeSubbands(pyramid, pyramid, kLevels, step, threads);
    if (!codedValuesAreExact(pyramid, kLevels, threads)) return kValueOutOfRange;

    BitWriter writer(stream);
    writer.reset();
    BandScratch bandScratch;
    maEncode(pyramid, kLevels, step, widthOrig, heightOrig, writer, bandScratch, threads);
    writer.flush();
    return kOk;
}

CompressOutcome compressImage(const CompressRequest& q) {
    CompressOutcome out;
    auto sideOk = [](int32_t side) { return side >= 1 && side <= kMaxSide; };
    const int64_t pixelCount = static_cast<int64_t>(q.heightOrig) * q.widthOrig;
    if (!q.pixels || !sideOk(q.heightOrig) || !sideOk(q.widthOrig) || q.pixelsLength < pixelCount || q.quantif < 1 ||
        q.counter < 0 || q.counter > q.destinationLength) {
        out.result = kInvalidArgument;
        return out;
    }
    try {
        const PoolCall poolCall;
        const int N = static_cast<int>(paddedSide(q.widthOrig, q.heightOrig));
        const int threads = threadsForPicture(N, resolveThreads(q.threads));
        Picture<float> image(N, N);
        // The pixels, rows side by side, each piece with its own extremes; the
        // padding to the right and below is 0.
        struct Extremes {
            int32_t smallest = 0, largest = 0;
        };
        std::vector<Extremes> pieces;
        std::mutex piecesLock;
        parallelFor(N, threads, std::max(64, 65536 / N), [&](int64_t begin, int64_t end) {
            Extremes e;
            for (int r = static_cast<int>(begin); r < end; ++r) {
                float* row = image.row(r);
                if (r >= q.heightOrig) {
                    std::fill_n(row, N, 0.0f);
                    continue;
                }
                const int32_t* in = q.pixels + static_cast<int64_t>(r) * q.widthOrig;
                for (int c = 0; c < q.widthOrig; ++c) {
                    e.smallest = std::min(e.smallest, in[c]);
                    e.largest = std::max(e.largest, in[c]);
                    row[c] = static_cast<float>(in[c]);
                }
                std::fill(row + q.widthOrig, row + N, 0.0f);
            }
            std::lock_guard<std::mutex> hold(piecesLock);
            pieces.push_back(e);
        });
        int32_t smallest = 0, largest = 0;
        for (const Extremes& e : pieces) {
            smallest = std::min(smallest, e.smallest);
            largest = std::max(largest, e.largest);
        }
        if (smallest < -kMaxPixelMagnitude || largest > kMaxPixelMagnitude) {
            out.result = kValueOutOfRange;
            return out;
        }
        const int64_t range = static_cast<int64_t>(largest) - smallest;
        const double step = quantizationStep(range, q.quantif);

        out.stream.reserve(64);
        out.result = lossyCompress(step, std::move(image), q.widthOrig, q.heightOrig, out.stream, threads);
        if (out.result == kOk &&
            static_cast<int64_t>(q.counter) + static_cast<int64_t>(out.stream.size()) > q.destinationLength)
            out.result = kInvalidArgument;
    } catch (const std::bad_alloc&) {
        out.result = kOutOfMemory;
    }
    if (out.result != kOk) out.stream.clear();
    return out;
}

DecompressOutcome decompressImage(const DecompressRequest& q) {
    DecompressOutcome out;
    out.call.counter = q.counter;
    out.call.state = q.state;
    out.height = q.height;
    out.width = q.width;
    if (q.counter == -1) {
        out.result = kInputExhausted;
        return out;
    }
    if (q.bytesLength < 0 || (!q.bytes && q.bytesLength > 0) || q.pixelsLength < 0 || q.counter < -1 ||
        q.counter > q.bytesLength || q.sizeCircular < 0 || q.sizeCircular > q.bytesLength) {
        out.result = kInvalidArgument;
        return out;
    }

    CallState call = out.call;
    BitReader reader(q.bytes, q.sizeCircular, q.counter, call);
    StreamHeader header;
    if (!readHeader(reader, header)) {
        out.call = call;
        out.result = kInputExhausted;
        return out;
    }
    if (!headerIsValid(header)) {
        reader.markInputExhausted();
        out.call = call;
        out.result = kInputExhausted;
        return out;
    }
    const int32_t width = static_cast<int32_t>(header.width);
    const int32_t height = static_cast<int32_t>(header.height);
    if (static_cast<int64_t>(width) * height > q.pixelsLength) {
        // Nothing decoded; the sizes tell the caller what the image needs.
        out.height = height;
        out.width = width;
        out.result = kInvalidArgument;
        return out;
    }

    try {
        const PoolCall poolCall;
        const int levels = static_cast<int>(header.levels);
        const int N = static_cast<int>(paddedSide(width, height));
        const int threads = threadsForPicture(N, resolveThreads(q.threads));
        SubbandPyramid pyramid = allocatePyramid(N, levels);
        {
            BandScratch bandScratch;
            maDecode(reader, header, pyramid, bandScratch, call, threads);
        }
        advanceState(call);
        const double step = stepFromCode(header.stepCode);
        dequantizeSubbands(pyramid, pyramid, levels, step, threads);
        FilterScratch filterScratch;
        inverseTransform(pyramid, levels, filterScratch, call, threads);

        out.height = height;
        out.width = width;
        advanceState(call);
        const Picture<float>& image = pyramid[0][0];
        out.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        parallelFor(height, threads, std::max(64, 65536 / std::max(width, 1)), [&](int64_t begin, int64_t end) {
            for (int r = static_cast<int>(begin); r < end; ++r) {
                const float* row = image.row(r);
                int32_t* px = out.pixels.data() + static_cast<int64_t>(r) * width;
                for (int c = 0; c < width; ++c) {
                    const float x = row[c];
                    // floor(x) as an int, negatives 0; below 2^31, floor is truncation for x >= 0.
                    if (x >= 0.0f && x < 2147483648.0f) {
                        px[c] = static_cast<int32_t>(x);
                    } else {
                        const int32_t v = toCodecInt(floorExact(x));
                        px[c] = v < 0 ? 0 : v;
                    }
                }
            }
        });
        advanceState(call);
        out.result = reader.exhausted() ? kInputExhausted : kOk;
    } catch (const std::bad_alloc&) {
        out.pixels.clear();
        out.result = kOutOfMemory;
    }
    out.call = call;
    return out;
}

}  // namespace zv::multires
