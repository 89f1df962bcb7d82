// The JPEG codec core of one bridge library: grayscale compression into
// memory and decompression from memory with the IJG library of this build's
// sample width. It sees no Java: samples, streams and messages cross as plain
// pointers, sizes and callbacks, and the JNI layer (jni_bridge.cpp) maps them
// onto the Java object's fields. Compression reads the caller's image in
// bands of whole rows, so it is never copied whole; decompression writes the
// rows straight into the room the caller gives.
//
// ZV_JPEG_BITS (8 or 12) selects the build; the core of each build lives in
// its own namespace so that both can be linked into one test program.
#pragma once

#include <cstddef>
#include <cstdint>

#if ZV_JPEG_BITS == 8
#define ZV_JPEG_NAMESPACE jpeg8
#elif ZV_JPEG_BITS == 12
#define ZV_JPEG_NAMESPACE jpeg12
#else
#error "ZV_JPEG_BITS must be 8 or 12"
#endif

namespace zv::ZV_JPEG_NAMESPACE {

// One sample as the Java array holds it: byte[] in the 8-bit build, short[]
// (read as unsigned 16-bit) in the 12-bit build.
#if ZV_JPEG_BITS == 8
using Sample = std::uint8_t;
#else
using Sample = std::int16_t;
#endif

// A piece of a finished stream; the pieces in order make the whole stream.
struct StreamChunk {
  const unsigned char* data;
  std::size_t size;
  const StreamChunk* next;
};

// Receives each message the library shows: its error text, or a warning that
// lets the call go on.
using MessageFn = void (*)(void* context, const char* text);

struct CompressJob {
  std::uint64_t sampleCount;  // how many samples the caller's image holds
  int width;
  int height;
  int quality;          // handed to the library unchanged
  unsigned rightShift;  // 12-bit build: every sample, read as unsigned 16-bit, is shifted right by this (0..15)
};

struct CompressCallbacks {
  void* context;
  MessageFn message;
  // Copies count samples of the image, starting at sample `first`, into
  // `to`. Returns nullptr when done, otherwise the reason, which fails the call.
  const char* (*readSamples)(void* context, std::uint64_t first, std::size_t count, Sample* to);
  // Takes the finished stream (total length bytes). Returns nullptr when it
  // was taken, otherwise the reason it was not, which fails the call.
  const char* (*takeStream)(void* context, const StreamChunk* first, std::uint64_t length);
};

// Compresses one grayscale image (width x height samples, rows top first) as
// a baseline stream (extended sequential in the 12-bit build). The caller's
// samples are never changed. Returns false after the library (or one of the
// callbacks) failed; the reason has then been passed to callbacks.message.
bool compress(const CompressJob& job, const CompressCallbacks& callbacks);

struct DecompressJob {
  const unsigned char* stream;
  std::size_t length;
};

struct DecompressCallbacks {
  void* context;
  MessageFn message;
  // Right after the header: the image will hold count samples. Returns
  // nullptr to go on, otherwise the reason, which fails the call before the
  // library works on the image.
  const char* (*acceptImage)(void* context, std::uint64_t count);
  // Once decoding has started: returns room for the image's count samples
  // (rows top first, components of a pixel side by side), or nullptr with
  // *reason set, which fails the call. The rows are decoded straight into it.
  Sample* (*makeImage)(void* context, std::uint64_t count, const char** reason);
  // Called exactly once after makeImage gave room, when the core is done
  // with it: ok tells whether the whole image was decoded. Between the two,
  // the core calls nothing but `message`, and only from within the library.
  void (*imageDone)(void* context, bool ok);
};

// Decodes a whole stream. Returns false after the library (or a callback)
// failed; the reason has then been passed to callbacks.message, and the rows
// decoded before the failure are in the image (if it was made), the rest left
// as makeImage gave it.
bool decompress(const DecompressJob& job, const DecompressCallbacks& callbacks);

}  // namespace zv::ZV_JPEG_NAMESPACE
