// Decodes arbitrary bytes as a raw codestream into output arrays of fixed
// size, with a clamp mode and a reduction from the first two bytes, and lays
// the decoded image out as BMP, PGX and PNM in memory. Whatever the bytes,
// the bridge reads and writes only inside its arrays.
#include <cstdint>
#include <cstdlib>

#include "../fake_peers.h"
#include "core/image_writers.h"

using namespace zv::j2k;
using namespace zv::j2k::test;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 16)) return 0;
  FakeDecoderPeer peer;
  peer.compressedStream.assign(data + 2, data + size);
  peer.image8.assign(4096, 0);
  peer.image16.assign(4096, 0);
  peer.image24.assign(4096, 0);
  DecoderFields fields;
  fields.forceSignedOrUnsigned = static_cast<int>(data[0] % 3) - 1;
  fields.skippedResolutions = data[1] % 4;
  CollectingReport report;
  const auto argv = argvOf({});
  if (runDecoder(static_cast<int>(argv.size()), argv.data(), fields, peer, report) != 1) std::abort();

  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  CollectingReport quiet;
  ImagePtr image = decodeCodestream(data + 2, size - 2, kFormatJ2k, parameters, quiet);
  if (image && static_cast<uint64_t>(image->comps[0].w) * image->comps[0].h <= (1u << 20)) {
    layOutBmp(*image, "x.bmp", quiet);
    layOutPgx(*image, "x.pgx", quiet);
    layOutPnm(*image, "x.pnm", quiet);
  }
  return 0;
}
