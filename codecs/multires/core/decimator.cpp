#include "core/decimator.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace zv::multires {

bool mirroredBordersRequested(int flag) {
    if (flag != 0) return false;
    std::fputs("Mirroirisation pas encore implementee", stdout);
    std::fflush(stdout);
    return true;
}

void decimate(const Picture<float>& h, const Picture<float>& x, int flag, Picture<float>& out) {
    if (mirroredBordersRequested(flag)) return;
    const int64_t n = static_cast<int64_t>(x.size());
    const int taps = static_cast<int>(h.size());
    if (static_cast<int64_t>(out.size()) < (n + 1) / 2) throw std::logic_error("decimate(): output too short");
    for (int64_t i = 0; i < n; i += 2) {
        float total = 0.0f;
        for (int j = 0; j < taps; ++j) {
            const int64_t k = ((i - j) % n + n) % n;
            total = static_cast<float>(static_cast<double>(total) +
                                       static_cast<double>(h(j)) * static_cast<double>(x(static_cast<int>(k))));
        }
        out(static_cast<int>(i / 2)) = total;
    }
}

void transposePicture(float* a, int rows, int columns) {
    const std::vector<float> copy(a, a + static_cast<size_t>(rows) * static_cast<size_t>(columns));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            a[static_cast<size_t>(c) * rows + r] = copy[static_cast<size_t>(r) * columns + c];
}

int decimatorSelfTest() {
    std::vector<float> a(500, 1.0f);
    double before = 0.0;
    for (float v : a) before += v;
    transposePicture(a.data(), 5, 100);
    transposePicture(a.data(), 100, 5);
    double after = 0.0;
    for (float v : a) after += v;
    return before == after ? 1 : 0;
}

}  // namespace zv::multires
