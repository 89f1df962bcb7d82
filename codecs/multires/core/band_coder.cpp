#include "core/band_coder.h"

#include <algorithm>
#include <cmath>

#include "core/codec_types.h"

namespace zv::multires {

namespace {

// Reads blocks of B values on demand, as many as the encoder wrote.
class BlockSource {
public:
    BlockSource(int B, BitReader& reader, BandScratch& scratch) : B_(B), reader_(reader), scratch_(scratch) {
        scratch.buffer.assign(B, 0);
    }
    int32_t next() {
        if (used_ == B_) {
            decodeBlock(scratch_.buffer.data(), B_, reader_, scratch_.block);
            used_ = 0;
        }
        return scratch_.buffer[used_++];
    }

private:
    int B_;
    BitReader& reader_;
    BandScratch& scratch_;
    int used_ = B_;
};

enum class Neighbour { None, W, N, NW, NE };

// The predictor of (r, c): among the neighbours whose gradient one step
// further out exists, the one with the strictly smallest gradient (so W, N,
// NW, NE in this order win ties); None when no gradient is below 2^31.
Neighbour choosePredictor(const Picture<float>& x, int r, int c) {
    const int s = x.width();
    Neighbour choice = Neighbour::None;
    double best = 2147483648.0;
    auto test = [&](bool available, Neighbour which, int r1, int c1, int r2, int c2) {
        if (!available) return;
        const double g = std::fabs(static_cast<double>(x(r1, c1)) - static_cast<double>(x(r2, c2)));
        if (g < best) {
            best = g;
            choice = which;
        }
    };
    test(c >= 2, Neighbour::W, r, c - 1, r, c - 2);
    test(r >= 2, Neighbour::N, r - 1, c, r - 2, c);
    test(r >= 2 && c >= 2, Neighbour::NW, r - 1, c - 1, r - 2, c - 2);
    test(r >= 2 && c < s - 2, Neighbour::NE, r - 1, c + 1, r - 2, c + 2);
    return choice;
}

// The value the residual of (r, c) is taken against; hasReference false
// when the value is coded as itself.
float prediction(const Picture<float>& x, int r, int c, bool& hasReference) {
    hasReference = true;
    switch (choosePredictor(x, r, c)) {
        case Neighbour::W:
            return x(r, c - 1);
        case Neighbour::N:
            return x(r - 1, c);
        case Neighbour::NW:
            return x(r - 1, c - 1);
        case Neighbour::NE:
            return x(r - 1, c + 1);
        case Neighbour::None:
            break;
    }
    if (c >= 1) return x(r, c - 1);
    hasReference = false;
    return 0.0f;
}

float residual(const Picture<float>& x, int r, int c) {
    bool hasReference = false;
    const float p = prediction(x, r, c, hasReference);
    return hasReference ? x(r, c) - p : x(r, c);
}

float reconstruct(int32_t residualValue, float predicted, bool hasReference) {
    const double sum = static_cast<double>(residualValue) + (hasReference ? static_cast<double>(predicted) : 0.0);
    return static_cast<float>(sum);
}

}  // namespace

int64_t blockCount(const Picture<float>& band, int B) {
    return (static_cast<int64_t>(band.width()) * band.height() + B - 1) / B;
}

// A block's values are consecutive in raster order: whole runs of rows, and
// for the last block padding with zeros.
void encodeBandBlocks(const Picture<float>& band, bool lowest, int B, int64_t first, int64_t end, BitWriter& writer,
                      BandScratch& scratch) {
    if (scratch.buffer.size() < static_cast<size_t>(B)) scratch.buffer.resize(B);
    int32_t* buffer = scratch.buffer.data();
    const int w = band.width();
    const int64_t total = static_cast<int64_t>(w) * band.height();
    for (int64_t b = first; b < end; ++b) {
        const int64_t from = b * B;
        const int64_t to = std::min(from + B, total);
        int fill = 0;
        for (int64_t at = from; at < to;) {
            const int r = static_cast<int>(at / w);
            const int c0 = static_cast<int>(at % w);
            const int take = static_cast<int>(std::min<int64_t>(w - c0, to - at));
            if (lowest) {
                for (int i = 0; i < take; ++i) buffer[fill + i] = toCodecInt(residual(band, r, c0 + i));
            } else {
                const float* row = band.row(r);
                for (int i = 0; i < take; ++i) buffer[fill + i] = toCodecInt(row[c0 + i]);
            }
            fill += take;
            at += take;
        }
        std::fill(buffer + fill, buffer + B, 0);
        encodeBlock(buffer, B, writer, scratch.block);
    }
}

void hiresEncode(const Picture<float>& band, int B, BitWriter& writer, BandScratch& scratch) {
    encodeBandBlocks(band, false, B, 0, blockCount(band, B), writer, scratch);
}

void hiresDecode(Picture<float>& band, int B, BitReader& reader, BandScratch& scratch) {
    scratch.buffer.assign(B, 0);
    int32_t* buffer = scratch.buffer.data();
    const int w = band.width();
    int used = B;
    for (int r = 0; r < band.height(); ++r) {
        float* row = band.row(r);
        for (int c = 0; c < w;) {
            if (used == B) {
                decodeBlock(buffer, B, reader, scratch.block);
                used = 0;
            }
            const int take = std::min(w - c, B - used);
            for (int i = 0; i < take; ++i) row[c + i] = static_cast<float>(buffer[used + i]);
            used += take;
            c += take;
        }
    }
}

void lowresEncode(const Picture<float>& band, int B, BitWriter& writer, BandScratch& scratch) {
    encodeBandBlocks(band, true, B, 0, blockCount(band, B), writer, scratch);
}

void lowresDecode(Picture<float>& band, int B, BitReader& reader, BandScratch& scratch) {
    BlockSource source(B, reader, scratch);
    for (int r = 0; r < band.height(); ++r) {
        for (int c = 0; c < band.width(); ++c) {
            const int32_t res = source.next();
            bool hasReference = false;
            const float p = prediction(band, r, c, hasReference);
            band(r, c) = reconstruct(res, p, hasReference);
        }
    }
}

bool lowresIsExact(const Picture<float>& band) {
    for (int r = 0; r < band.height(); ++r) {
        for (int c = 0; c < band.width(); ++c) {
            const float x = band(r, c);
            if (!std::isfinite(x)) continue;
            bool hasReference = false;
            const float p = prediction(band, r, c, hasReference);
            const float res = hasReference ? x - p : x;
            if (!std::isfinite(res) || std::fabs(res) >= 2147483648.0f) return false;
            if (reconstruct(toCodecInt(res), p, hasReference) != x) return false;
        }
    }
    return true;
}

}  // namespace zv::multires
