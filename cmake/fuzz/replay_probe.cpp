// A fuzz target that fails only on a whole input above 1 MiB ending in 'Z':
// the replay check's seed, which libFuzzer's corpus loading would cut short.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (std::size_t(1) << 20) && data[size - 1] == 'Z') std::abort();
    return 0;
}
