// libFuzzer target over the core's decompress path: the memory source, the
// error exit, the size check and the working-memory limit, with the library
// behind them. Images beyond a few million samples are refused at the header,
// as a small Java heap would, to keep each run short.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zv::jpegtest;
  const std::vector<unsigned char> stream(data, data + size);
  Calls calls;
  calls.maxSamples = 4u << 20;
  const bool ok = decompress(stream, calls);
  // The callbacks' contract: the image is handed back exactly once when it was made.
  if (calls.done != (calls.made > 0 && !calls.refuseMake ? 1 : 0) || (ok && !calls.doneOk)) __builtin_trap();
  if (!ok && calls.messages.empty()) __builtin_trap();
  return 0;
}
