// The option grammar over arbitrary argument lists: the first byte picks the
// encoder's or the decoder's options, the rest is split into arguments at
// newlines. Whatever the list, a parse ends with 0 or 1, stores nothing
// beyond its limits, and sizes the -f matrix by the final resolutions.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/cinema_profile.h"
#include "core/decoder_options.h"
#include "core/encoder_options.h"
#include "../fake_peers.h"

using namespace zv::j2k;
using namespace zv::j2k::test;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  const std::vector<std::string> args = splitArguments(data + 1, size - 1);
  const std::vector<const char*> argv = argvOf(args);
  const int argc = static_cast<int>(argv.size());

  CollectingReport report;
  if (data[0] & 1) {
    DecoderOptions o;
    const int result = parseDecoderOptions(argc, argv.data(), o, report);
    if (result != 0 && result != 1) std::abort();
    return 0;
  }
  EncoderOptions o;
  const int result = parseEncoderOptions(argc, argv.data(), o, report);
  if (result != 0 && result != 1) std::abort();
  if (result == 1) return 0;
  const opj_cparameters_t& p = o.parameters;
  if (p.tcp_numlayers < 1 || p.tcp_numlayers > kMaxLayers) std::abort();
  if (p.res_spec < 0 || p.res_spec > kMaxPrecinctPairs) std::abort();
  if (p.numpocs > static_cast<OPJ_UINT32>(kMaxProgressionChanges)) std::abort();
  if (o.fixedAllocation &&
      o.fixedMatrix.size() != static_cast<size_t>(p.tcp_numlayers) * 3u * static_cast<size_t>(p.numresolution))
    std::abort();
  applyCinemaBaseSettings(o);
  o.bindToParameters();
  return 0;
}
