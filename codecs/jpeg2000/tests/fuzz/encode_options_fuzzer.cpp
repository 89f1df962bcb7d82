// Encodes a small image with arbitrary options: the first byte picks gray
// or colour, the rest is split into arguments at newlines. Options the
// grammar accepts must never make the library crash or hang.
//
// The Java object is made once: its image and its output array do not depend
// on the input, and filling a fresh 1 MiB array on every run cost more than
// the encoding itself. The call only writes the array, so what an earlier run
// left there changes nothing.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../fake_peers.h"

using namespace zv::j2k;
using namespace zv::j2k::test;

namespace {

FakeEncoderPeer& sharedPeer() {
  static FakeEncoderPeer peer = [] {
    FakeEncoderPeer p;
    for (int i = 0; i < 24 * 20; ++i) {
      p.image16.push_back(static_cast<uint16_t>(i * 97));
      p.image24.push_back(static_cast<uint32_t>(i * 2654435761u));
    }
    return p;
  }();
  return peer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1024) return 0;
  const std::vector<std::string> args = splitArguments(data + 1, size - 1);
  for (const auto& a : args) {
    // Files are not the subject here.
    if (a == "-o" || a == "-x" || a == "-h") return 0;
  }
  FakeEncoderPeer& peer = sharedPeer();
  const bool colour = data[0] & 1;
  peer.pixels = {24, 20, colour ? 24 : 16};
  CollectingReport report;
  long long result = 0;
  encodeWith(args, peer, report, &result);
  if (result < -1) std::abort();
  return 0;
}
