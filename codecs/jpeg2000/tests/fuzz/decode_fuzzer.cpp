// Decodes arbitrary bytes as a raw codestream into output arrays of fixed
// size, with a clamp mode and a reduction from the first two bytes, and lays
// the decoded image out as BMP, PGX and PNM in memory. Whatever the bytes,
// the bridge reads and writes only inside its arrays.
//
// As fuzz harnesses of image codecs do, the harness bounds what it asks for:
// output arrays of kOutputLength elements, so the bridge's size check refuses
// any image larger than that right after the header, before the library
// decodes (and allocates for) it. The arrays are made once: the bridge only
// writes them, so what an earlier run left there changes nothing.
#include <cstdint>
#include <cstdlib>

#include "../fake_peers.h"
#include "core/image_writers.h"

using namespace zv::j2k;
using namespace zv::j2k::test;

namespace {

constexpr size_t kOutputLength = 4096;

FakeDecoderPeer& sharedPeer() {
  static FakeDecoderPeer peer = [] {
    FakeDecoderPeer p;
    p.image8.assign(kOutputLength, 0);
    p.image16.assign(kOutputLength, 0);
    p.image24.assign(kOutputLength, 0);
    return p;
  }();
  return peer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 16)) return 0;
  FakeDecoderPeer& peer = sharedPeer();
  DecoderFields fields;
  fields.forceSignedOrUnsigned = static_cast<int>(data[0] % 3) - 1;
  fields.skippedResolutions = data[1] % 4;
  CollectingReport report;
  const auto argv = argvOf({});
  DecoderPlan plan = planDecoding(static_cast<int>(argv.size()), argv.data(), fields, report);
  if (plan.status != 0) std::abort();
  const DecodeResult result = decodeImage(plan, data + 2, size - 2, peer.lengths(), report);
  if (!result.image) return 0;
  if (result.count > peer.lengths().of(result.target)) std::abort();
  storeDecodedImage(result, peer.array(result.target), peer.lengths().of(result.target), report);
  layOutBmp(*result.image, "x.bmp", report);
  layOutPgx(*result.image, "x.pgx", report);
  layOutPnm(*result.image, "x.pnm", report);
  return 0;
}
