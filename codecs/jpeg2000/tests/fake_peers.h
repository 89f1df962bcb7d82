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

struct FakeEncoderPeer : EncoderPeer {
  JavaPixels pixels;
  std::vector<uint8_t> image8;
  std::vector<uint16_t> image16;
  std::vector<uint32_t> image24;
  std::vector<uint8_t> compressedStream = std::vector<uint8_t>(1 << 20, 0xAB);
  bool indexStored = false;
  std::vector<uint8_t> compressedIndex;
  Report* report = nullptr;

  ImagePtr withPixels(const std::function<ImagePtr(const JavaPixels&)>& build) override {
    JavaPixels px = pixels;
    px.image8 = image8.empty() ? nullptr : image8.data();
    px.image8Length = image8.size();
    px.image16 = image16.empty() ? nullptr : image16.data();
    px.image16Length = image16.size();
    px.image24 = image24.empty() ? nullptr : image24.data();
    px.image24Length = image24.size();
    return build(px);
  }
  void storeIndex(const std::vector<uint8_t>& packed) override {
    indexStored = true;
    compressedIndex = packed;
    compressedIndex.push_back(0);
  }
  bool storeCodestream(const std::vector<uint8_t>& codestream) override {
    if (codestream.size() > compressedStream.size()) {
      if (report) report->logError("too short\n");
      return false;
    }
    std::copy(codestream.begin(), codestream.end(), compressedStream.begin());
    return true;
  }
};

struct FakeDecoderPeer : DecoderPeer {
  std::vector<uint8_t> compressedStream;
  std::vector<int8_t> image8;
  std::vector<int16_t> image16;
  std::vector<int32_t> image24;

  bool withCompressedStream(const std::function<void(const uint8_t*, size_t)>& use) override {
    use(compressedStream.data(), compressedStream.size());
    return true;
  }
  bool withImage8(const std::function<void(int8_t*, size_t)>& use) override { return with(image8, use); }
  bool withImage16(const std::function<void(int16_t*, size_t)>& use) override { return with(image16, use); }
  bool withImage24(const std::function<void(int32_t*, size_t)>& use) override { return with(image24, use); }

 private:
  template <typename T>
  static bool with(std::vector<T>& v, const std::function<void(T*, size_t)>& use) {
    if (v.empty()) return false;
    use(v.data(), v.size());
    return true;
  }
};

// Encodes gray or colour samples; returns the codestream (empty on failure).
inline std::vector<uint8_t> encodeWith(const std::vector<std::string>& args, FakeEncoderPeer& peer,
                                       CollectingReport& report, long long* result = nullptr) {
  peer.report = &report;
  auto argv = argvOf(args);
  const long long n = runEncoder(static_cast<int>(argv.size()), argv.data(), peer, report);
  if (result) *result = n;
  if (n < 0) return {};
  return std::vector<uint8_t>(peer.compressedStream.begin(), peer.compressedStream.begin() + n);
}

}  // namespace zv::j2k::test
