// The JPEG codec core of one bridge library: grayscale compression into
// memory and decompression from memory with the IJG library of this build's
// sample width. It sees no Java: samples, streams and messages cross as plain
// pointers, sizes and callbacks, and the JNI layer (jni_bridge.cpp) maps them
// onto the Java object's fields.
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
  const Sample* samples;     // width x height samples, rows top first
  std::size_t sampleCount;   // how many samples the caller's array holds
  int width;
  int height;
  int quality;               // handed to the library unchanged
};

struct CompressCallbacks {
  void* context;
  MessageFn message;
  // Takes the finished stream (total length bytes). Returns nullptr when it
  // was taken, otherwise the reason it was not, which fails the call.
  const char* (*takeStream)(void* context, const StreamChunk* first, std::uint64_t length);
};

// Compresses one grayscale image as a baseline stream (extended sequential in
// the 12-bit build). In the 12-bit build samples above 4095 are shifted right
// on their way to the library; the shift used is returned in *rightShift
// (0 when none was needed). The caller's samples are never changed.
// Returns false after the library (or one of the callbacks) failed; the reason
// has then been passed to callbacks.message.
bool compress(const CompressJob& job, const CompressCallbacks& callbacks, int* rightShift);

struct DecompressJob {
  const unsigned char* stream;
  std::size_t length;
  unsigned leftShift;        // 12-bit build: shift applied to every decoded sample
};

struct DecompressCallbacks {
  void* context;
  MessageFn message;
  // Called once the stream's geometry is known: returns room for count
  // samples (rows top first, components of a pixel side by side), or nullptr
  // with *reason set, which fails the call.
  Sample* (*makeImage)(void* context, std::uint64_t count, const char** reason);
};

// Decodes a whole stream into the room makeImage gave. Returns false after the
// library (or a callback) failed; the reason has then been passed to
// callbacks.message, and the rows decoded so far are in the image (if it was
// made), the rest left as makeImage gave it.
bool decompress(const DecompressJob& job, const DecompressCallbacks& callbacks);

}  // namespace zv::ZV_JPEG_NAMESPACE
