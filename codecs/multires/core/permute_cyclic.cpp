#include "core/permute_cyclic.h"

#include <cstdint>
#include <stdexcept>

namespace zv::multires {

void permuteCyclic(const Picture<float>& x, int shift, Picture<float>& out) {
    const int64_t n = static_cast<int64_t>(x.size());
    if (out.size() < x.size()) throw std::logic_error("permuteCyclic(): output too short");
    for (int64_t i = 0; i < n; ++i) out(static_cast<int>(i)) = x(static_cast<int>(((i - shift) % n + n) % n));
}

}  // namespace zv::multires
