#include "icon_image.h"

#include <algorithm>
#include <cmath>

namespace launcher {

const int kIconSizes[8] = {128, 96, 80, 72, 64, 48, 32, 16};

namespace {

struct Rgba {
    double r, g, b, a;
};

void Put16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Coverage of the point (x, y), in units of the icon's side, by the shapes:
// a rounded square, and in it a white ring with a triangle pointing right.
Rgba Sample(double x, double y) {
    const double half = 0.5, corner = 0.18;
    double dx = std::max(std::fabs(x - half) - (half - corner), 0.0);
    double dy = std::max(std::fabs(y - half) - (half - corner), 0.0);
    if (dx * dx + dy * dy > corner * corner) return {0, 0, 0, 0};
    // A vertical gradient from a light to a deep blue.
    Rgba c = {0.10 + 0.10 * (1 - y), 0.35 + 0.25 * (1 - y), 0.70 + 0.20 * (1 - y), 1};
    double cx = x - half, cy = y - half;
    double r = std::sqrt(cx * cx + cy * cy);
    bool ring = r > 0.30 && r < 0.37;
    // Triangle with its corners at (-0.10, -0.16), (-0.10, 0.16) and (0.18, 0).
    bool triangle = cx > -0.10 && std::fabs(cy) < 0.16 * (0.18 - cx) / 0.28;
    if (ring || triangle) c = {1, 1, 1, 1};
    return c;
}

// One image: BITMAPINFOHEADER, bottom-up BGRA rows, then the AND mask.
std::vector<uint8_t> Image(int size) {
    const int grid = 4;  // samples per pixel side
    std::vector<uint8_t> out;
    const int maskRow = ((size + 31) / 32) * 4;
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(size));
    Put32(out, static_cast<uint32_t>(size * 2));  // colour rows plus mask rows
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(size * size * 4 + maskRow * size));
    for (int i = 0; i < 4; ++i) Put32(out, 0);

    std::vector<uint8_t> mask(static_cast<size_t>(maskRow * size), 0);
    for (int row = size - 1; row >= 0; --row) {
        for (int col = 0; col < size; ++col) {
            Rgba sum = {0, 0, 0, 0};
            for (int sy = 0; sy < grid; ++sy)
                for (int sx = 0; sx < grid; ++sx) {
                    Rgba s = Sample((col + (sx + 0.5) / grid) / size, (row + (sy + 0.5) / grid) / size);
                    sum.r += s.r * s.a;
                    sum.g += s.g * s.a;
                    sum.b += s.b * s.a;
                    sum.a += s.a;
                }
            const double n = grid * grid;
            double a = sum.a / n;
            auto channel = [&](double premultiplied) {
                return static_cast<uint8_t>(a > 0 ? std::lround(255 * premultiplied / sum.a) : 0);
            };
            out.push_back(channel(sum.b));
            out.push_back(channel(sum.g));
            out.push_back(channel(sum.r));
            out.push_back(static_cast<uint8_t>(std::lround(255 * a)));
            if (a == 0) {
                size_t maskIndex = static_cast<size_t>((size - 1 - row) * maskRow + col / 8);
                mask[maskIndex] |= static_cast<uint8_t>(0x80 >> (col % 8));
            }
        }
    }
    out.insert(out.end(), mask.begin(), mask.end());
    return out;
}

}  // namespace

std::vector<uint8_t> MakeLaunchIcon() {
    const size_t count = sizeof kIconSizes / sizeof kIconSizes[0];
    std::vector<std::vector<uint8_t>> images;
    for (int size : kIconSizes) images.push_back(Image(size));

    std::vector<uint8_t> out;
    Put16(out, 0);  // reserved
    Put16(out, 1);  // type: icon
    Put16(out, static_cast<unsigned>(count));
    uint32_t offset = static_cast<uint32_t>(6 + 16 * count);
    for (size_t i = 0; i < count; ++i) {
        out.push_back(static_cast<uint8_t>(kIconSizes[i]));  // width (0 would mean 256)
        out.push_back(static_cast<uint8_t>(kIconSizes[i]));  // height
        out.push_back(0);                                    // no palette
        out.push_back(0);
        Put16(out, 1);   // planes
        Put16(out, 32);  // bits per pixel
        Put32(out, static_cast<uint32_t>(images[i].size()));
        Put32(out, offset);
        offset += static_cast<uint32_t>(images[i].size());
    }
    for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
    return out;
}

}  // namespace launcher
