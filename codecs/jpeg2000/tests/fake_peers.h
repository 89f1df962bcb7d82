// In-memory stand-ins for the Java object of an encoder or decoder call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/j2k_decoder.h"
#include "core/j2k_encoder.h"

namespace zv::j2k::test {

// Arguments from fuzz input: split at newlines, NUL bytes dropped.
inline std::vector<std::string> splitArguments(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      args.push_back(current);
      current.clear();
    } else if (data[i] != '\0') {
      current += static_cast<char>(data[i]);
    }
  }
  args.push_back(current);
  return args;
}

inline std::vector<const char*> argvOf(const std::vector<std::string>& args) {
  std::vector<const char*> v{"ProgramName.exe"};
  for (const auto& a : args) v.push_back(a.c_str());
  return v;
}

// The encoder's Java object: its pixel fields and the arrays a call stores.
struct FakeEncoderPeer {
  JavaPixels pixels;
  std::vector<uint8_t> image8;
  std::vector<uint16_t> image16;
  std::vector<uint32_t> image24;
  std::vector<uint8_t> compressedStream = std::vector<uint8_t>(1 << 20, 0xAB);
  bool indexStored = false;
  std::vector<uint8_t> compressedIndex;

  JavaPixels javaPixels() const {
    JavaPixels px = pixels;
    px.image8 = image8.empty() ? nullptr : image8.data();
    px.image8Length = image8.size();
    px.image16 = image16.empty() ? nullptr : image16.data();
    px.image16Length = image16.size();
    px.image24 = image24.empty() ? nullptr : image24.data();
    px.image24Length = image24.size();
    return px;
  }
};

// The decoder's Java object: its output arrays (empty for null) and the
// codestream in "compressedStream".
struct FakeDecoderPeer {
  std::vector<uint8_t> compressedStream;
  std::vector<int8_t> image8;
  std::vector<int16_t> image16;
  std::vector<int32_t> image24;

  OutputLengths lengths() const { return {image8.size(), image16.size(), image24.size()}; }
  void* array(TargetArray target) {
    switch (target) {
      case TargetArray::kImage8:
        return image8.data();
      case TargetArray::kImage16:
        return image16.data();
      case TargetArray::kImage24:
        return image24.data();
      default:
        return nullptr;
    }
  }
};

// One decoder call over the peer, as the JNI layer makes it; returns the
// call's result.
inline int decodeWith(const std::vector<std::string>& args, const DecoderFields& fields, FakeDecoderPeer& peer,
                      Report& report) {
  auto argv = argvOf(args);
  DecoderPlan plan = planDecoding(static_cast<int>(argv.size()), argv.data(), fields, report);
  if (plan.status != 0) return plan.status;
  const DecodeResult result =
      decodeImage(plan, peer.compressedStream.data(), peer.compressedStream.size(), peer.lengths(), report);
  if (result.image) storeDecodedImage(result, peer.array(result.target), peer.lengths().of(result.target), report);
  return 1;
}

// One encoder call as the JNI export makes it: the plan, the encoding, the
// codestream stored, then the index. Returns the codestream (empty on failure).
inline std::vector<uint8_t> encodeWith(const std::vector<std::string>& args, FakeEncoderPeer& peer,
                                       CollectingReport& report, long long* result = nullptr) {
  auto argv = argvOf(args);
  long long n = -1;
  EncodePlan plan = planEncoding(static_cast<int>(argv.size()), argv.data(), report);
  EncodeResult encoded;
  if (plan.ok) encoded = encodeImage(plan, peer.javaPixels(), report);
  if (encoded.ok) {
    if (encoded.codestream.size() > peer.compressedStream.size()) {
      report.logError("too short\n");
    } else {
      std::copy(encoded.codestream.begin(), encoded.codestream.end(), peer.compressedStream.begin());
      if (encoded.indexed) {
        peer.indexStored = true;
        peer.compressedIndex = encoded.index;
        peer.compressedIndex.push_back(0);
      }
      n = static_cast<long long>(encoded.codestream.size());
    }
  }
  if (result) *result = n;
  if (n < 0) return {};
  return std::vector<uint8_t>(peer.compressedStream.begin(), peer.compressedStream.begin() + n);
}

}  // namespace zv::j2k::test
