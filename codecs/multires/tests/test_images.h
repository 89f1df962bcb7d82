// Synthetic test images for the codec's tests, fuzzers and benchmark:
// smooth gradients, noise and sharp edges at a given bit depth, from a
// seeded generator so every run sees the same pixels.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace zv::multires::testing {

enum class Content { Smooth, Noisy, Edged };

inline const char* contentName(Content c) {
    switch (c) {
        case Content::Smooth:
            return "smooth";
        case Content::Noisy:
            return "noisy";
        case Content::Edged:
            return "edged";
    }
    return "?";
}

// height x width pixels in 0 .. 2^bits - 1, row after row.
inline std::vector<int32_t> makeImage(int height, int width, int bits, Content content, uint32_t seed = 1) {
    std::vector<int32_t> px(static_cast<size_t>(height) * width);
    const int32_t top = (1 << bits) - 1;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> any(0, top);
    std::normal_distribution<double> noise(0.0, top / 64.0);
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            const double u = width > 1 ? double(c) / (width - 1) : 0.0;
            const double v = height > 1 ? double(r) / (height - 1) : 0.0;
            double x = 0;
            switch (content) {
                case Content::Smooth:
                    x = top * (0.5 + 0.25 * std::sin(6.0 * u + 1.0) * std::cos(4.0 * v) + 0.2 * (u - v));
                    break;
                case Content::Noisy:
                    x = any(rng);
                    break;
                case Content::Edged:
                    // Blocks and a disc with hard borders, over a little noise.
                    x = ((r / 13 + c / 17) % 3) * (top / 3.0);
                    if ((u - 0.5) * (u - 0.5) + (v - 0.4) * (v - 0.4) < 0.05) x = top;
                    x += noise(rng);
                    break;
            }
            px[static_cast<size_t>(r) * width + c] =
                static_cast<int32_t>(std::lround(std::fmin(std::fmax(x, 0.0), top)));
        }
    }
    return px;
}

}  // namespace zv::multires::testing
