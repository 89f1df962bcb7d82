// Drives the JPEG core without a JVM: images as vectors, and a record of
// everything that crossed its callbacks. Shared by the core test and the
// fuzz target; built once per sample width (ZV_JPEG_BITS).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "jpeg_codec.h"

namespace zv::jpegtest {

namespace codec = zv::ZV_JPEG_NAMESPACE;
using Sample = codec::Sample;

// What crossed the callbacks of one core call, and how the callbacks answer.
struct Calls {
  std::vector<std::string> messages;
  // Compression: the image read from, and the stream made.
  const std::vector<Sample>* image = nullptr;
  const char* refuseRead = nullptr;
  const char* refuseStream = nullptr;
  std::vector<unsigned char> stream;
  int chunks = 0;
  int streamsTaken = 0;
  // Decompression: the count the header gave, the image made.
  std::uint64_t maxSamples = INT32_MAX;  // like a Java array
  std::vector<std::uint64_t> accepted;
  const char* refuseMake = nullptr;
  std::vector<Sample> decoded;
  int made = 0;
  int done = 0;
  bool doneOk = false;
  char reason[128] = "";
};

inline void onMessage(void* context, const char* text) { static_cast<Calls*>(context)->messages.emplace_back(text); }

inline const char* readSamples(void* context, std::uint64_t first, std::size_t count, Sample* to) {
  auto& calls = *static_cast<Calls*>(context);
  if (calls.refuseRead) return calls.refuseRead;
  std::memcpy(to, calls.image->data() + first, count * sizeof(Sample));
  return nullptr;
}

inline const char* takeStream(void* context, const codec::StreamChunk* first, std::uint64_t length) {
  auto& calls = *static_cast<Calls*>(context);
  if (calls.refuseStream) return calls.refuseStream;
  calls.stream.clear();
  calls.chunks = 0;
  for (const codec::StreamChunk* c = first; c != nullptr; c = c->next) {
    calls.stream.insert(calls.stream.end(), c->data, c->data + c->size);
    ++calls.chunks;
  }
  ++calls.streamsTaken;
  return calls.stream.size() == length ? nullptr : "the chunks do not add up to the length";
}

inline const char* acceptImage(void* context, std::uint64_t count) {
  auto& calls = *static_cast<Calls*>(context);
  calls.accepted.push_back(count);
  if (count <= calls.maxSamples) return nullptr;
  std::snprintf(calls.reason, sizeof calls.reason, "refused %llu samples", static_cast<unsigned long long>(count));
  return calls.reason;
}

inline Sample* makeImage(void* context, std::uint64_t count, const char** reason) {
  auto& calls = *static_cast<Calls*>(context);
  ++calls.made;
  if (calls.refuseMake) {
    *reason = calls.refuseMake;
    return nullptr;
  }
  calls.decoded.assign(static_cast<std::size_t>(count), Sample{0});
  return calls.decoded.data();
}

inline void imageDone(void* context, bool ok) {
  auto& calls = *static_cast<Calls*>(context);
  ++calls.done;
  calls.doneOk = ok;
}

inline bool compress(const std::vector<Sample>& image, int width, int height, int quality, Calls& calls,
                     unsigned rightShift = 0, std::uint64_t sampleCount = UINT64_MAX) {
  calls.image = &image;
  const codec::CompressJob job{sampleCount == UINT64_MAX ? image.size() : sampleCount, width, height, quality,
                               rightShift};
  const codec::CompressCallbacks callbacks{&calls, onMessage, readSamples, takeStream};
  return codec::compress(job, callbacks);
}

inline bool decompress(const std::vector<unsigned char>& stream, Calls& calls) {
  const codec::DecompressJob job{stream.data(), stream.size()};
  const codec::DecompressCallbacks callbacks{&calls, onMessage, acceptImage, makeImage, imageDone};
  return codec::decompress(job, callbacks);
}

}  // namespace zv::jpegtest
