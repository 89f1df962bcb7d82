// The codec's two calls over plain buffers: compress an image into stream
// words, and decode a stream from bytes into pixels. Every buffer comes with
// its length; every working table lives in the call, so calls may run at the
// same time on different threads.
#pragma once

#include <cstdint>
#include <vector>

#include "core/bit_io.h"
#include "core/codec_types.h"
#include "core/picture.h"

namespace zv::multires {

struct CompressRequest {
    const int32_t* pixels = nullptr;  // heightOrig x widthOrig, row after row
    int64_t pixelsLength = 0;         // elements available at pixels
    int32_t heightOrig = 0;
    int32_t widthOrig = 0;
    int32_t quantif = 0;
    int32_t counter = 0;            // where the stream is to start in the destination
    int64_t destinationLength = 0;  // elements of the destination (the stream must fit)
    int threads = 0;                // worker threads to use; 0: one per processor the process may use
};

struct CompressOutcome {
    int32_t result = kInternalError;
    std::vector<uint32_t> stream;  // the words, valid when result is kOk
};

CompressOutcome compressImage(const CompressRequest& request);

struct DecompressRequest {
    const uint8_t* bytes = nullptr;
    int64_t bytesLength = 0;   // -1: there is no byte array
    int32_t sizeCircular = 0;  // no byte at or beyond it is read
    int32_t counter = 0;       // byte index of the stream's start; -1: nothing to decode
    int32_t state = 0;
    int64_t pixelsLength = 0;  // elements of the destination; -1: there is none
    int32_t height = 0;        // kept when the header is not read
    int32_t width = 0;
    int threads = 0;  // worker threads to use; 0: one per processor the process may use
};

struct DecompressOutcome {
    int32_t result = kInternalError;
    CallState call;      // "counter" and "state" to write back
    int32_t height = 0;  // the header's sizes once it was read, else the request's
    int32_t width = 0;
    std::vector<int32_t> pixels;  // height x width, when the image was decoded
};

DecompressOutcome decompressImage(const DecompressRequest& request);

// The working picture (side x side) below which a call runs on its caller's
// thread whatever it asked for. Measured with bench/multires (1 against 8
// threads, sides 256 to 1024): up to 640 x 640 the gain was within the noise
// either way (a 512 x 512 call takes about 4 ms on one thread, and its entropy
// decoding is serial); from 768 x 768 on, 8 threads were as fast or faster.
constexpr int64_t kMinThreadedPixels = int64_t{768} * 768;

// The threads a call on a side x side working picture uses, from the
// call's resolved count (resolveThreads): 1 below kMinThreadedPixels, else
// that count.
int threadsForPicture(int64_t side, int threads);

// Encoder driver: transform, quantisation and stream of the padded N x N
// picture (taken over), appended to stream, on `threads` threads (a
// resolved count). kValueOutOfRange when a coded value would not come back
// exactly.
int32_t lossyCompress(double step, Picture<float>&& image, int widthOrig, int heightOrig, std::vector<uint32_t>& stream,
                      int threads);

}  // namespace zv::multires
