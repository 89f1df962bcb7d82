#include "core/interpolator.h"

#include <cstdint>
#include <stdexcept>

#include "core/decimator.h"

namespace zv::multires {

void interpolate(const Picture<float>& h, const Picture<float>& x, int flag, Picture<float>& out) {
    if (mirroredBordersRequested(flag)) return;
    const int64_t n = static_cast<int64_t>(out.size());
    const int taps = static_cast<int>(h.size());
    if (static_cast<int64_t>(x.size()) < (n + 1) / 2) throw std::logic_error("interpolate(): input too short");
    for (int64_t i = 0; i < n; ++i) {
        float total = 0.0f;
        for (int j = static_cast<int>(i % 2); j < taps; j += 2) {
            const int64_t k = ((i - j) % n + n) % n / 2;
            total = static_cast<float>(static_cast<double>(total) +
                                       static_cast<double>(h(j)) * static_cast<double>(x(static_cast<int>(k))));
        }
        out(static_cast<int>(i)) = total;
    }
}

}  // namespace zv::multires
