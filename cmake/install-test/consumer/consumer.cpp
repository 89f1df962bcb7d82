// Registers a blob moved 2 mm along x onto the original; prints the x shift found.
#include <cmath>
#include <cstdio>
#include <vector>

#include "volmerge/KpVolmerge.h"

int main() {
    const int n = 32;
    std::vector<float> ref(n * n * n), model(n * n * n);
    for (int i = 0; i < n * n * n; ++i) {
        const double x = i % n - 15.5, y = i / n % n - 15.5, z = i / (n * n) - 15.5;
        ref[i] = float(1000 * std::exp(-(x * x + y * y + z * z) / 40));
        model[i] = float(1000 * std::exp(-((x + 2) * (x + 2) + y * y + z * z) / 40));
    }
    const WbBox3f box(0, n - 1, 0, n - 1, 0, n - 1);
    const WbBox3i roi(0, n - 1, 0, n - 1, 0, n - 1);
    KpVolmerge vm;
    WbMat4<float> m;
    const bool ok = vm.setReference(WbVec3i(n, n, n), box, roi, ref.data(), WbPrimType::Float, KpVolmerge::Factor1) &&
                    vm.setModel(WbVec3i(n, n, n), box, roi, model.data(), WbPrimType::Float, KpVolmerge::Factor1) &&
                    vm.doRegistration(WbVec2f(4, 0.02f), WbVec3i(2, 2, 2), WbVec4i(1, 0, 0, 0), false) &&
                    vm.getTransform(m);
    std::printf("%s: x shift %.3f mm (expected 2)\n", ok ? "registered" : KpVolmerge::lastError(), ok ? m[3][0] : 0.0f);
    return ok && std::fabs(m[3][0] - 2.0f) < 0.25f ? 0 : 1;
}
