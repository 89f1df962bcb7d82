// Slow, literal versions of the filter bank and the block decoder, written
// step by step from the codec's description (transposes, extended lines, the
// bit-at-a-time unary count and the position-by-position placement walk).
// The tests hold the fast code to them bit for bit.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/bit_io.h"
#include "core/filter_bank.h"

namespace zv::multires::reference {

using Square = std::vector<float>;  // s x s, row after row

inline int mod(int i, int n) { return ((i % n) + n) % n; }

inline float step(float acc, double product) { return static_cast<float>(static_cast<double>(acc) + product); }

inline std::vector<float> analysis1D(const float* x, const std::array<float, 8>& L, const std::array<float, 8>& H,
                                     int n) {
    std::vector<float> y(n);
    for (int k = 0; k < n / 2; ++k) {
        float lo = 0.0f, hi = 0.0f;
        for (int t = 0; t < 8; ++t) {
            const float v = x[mod(2 * k - t, n)];
            lo = step(lo, double(L[t]) * double(v));
            hi = step(hi, double(H[t]) * double(v));
        }
        y[k] = lo;
        y[n / 2 + k] = hi;
    }
    return y;
}

inline std::vector<float> synthesis1D(const float* y, const std::array<float, 8>& C, const std::array<float, 8>& D,
                                      int n) {
    const int h = n / 2;
    std::vector<float> acc(n, 0.0f), x(n);
    auto low = [&](int j) { return y[mod(j, h)]; };
    auto high = [&](int j) { return y[h + mod(j, h)]; };
    for (int k = 0; k < h; ++k) {
        for (int t = 0; t < 4; ++t) {
            acc[2 * k] =
                step(acc[2 * k], double(D[2 * t]) * double(high(k - t)) + double(C[2 * t]) * double(low(k - t)));
            acc[2 * k + 1] = step(
                acc[2 * k + 1], double(D[2 * t + 1]) * double(high(k - t)) + double(C[2 * t + 1]) * double(low(k - t)));
        }
    }
    for (int i = 0; i < n; ++i) x[i] = acc[(i + 7) % n];
    return x;
}

inline Square transpose(const Square& a, int s) {
    Square t(a.size());
    for (int r = 0; r < s; ++r)
        for (int c = 0; c < s; ++c) t[size_t(c) * s + r] = a[size_t(r) * s + c];
    return t;
}

// Rows into a temporary, transpose, rows again, transpose, cut the quadrants.
inline std::array<Square, 4> analysis2D(Square source, int s, const FilterSet& f) {
    Square temp(source.size());
    for (int r = 0; r < s; ++r) {
        auto y = analysis1D(&source[size_t(r) * s], f.L, f.H, s);
        std::copy(y.begin(), y.end(), temp.begin() + size_t(r) * s);
    }
    temp = transpose(temp, s);
    for (int r = 0; r < s; ++r) {
        auto y = analysis1D(&temp[size_t(r) * s], f.L, f.H, s);
        std::copy(y.begin(), y.end(), source.begin() + size_t(r) * s);
    }
    source = transpose(source, s);
    const int h = s / 2;
    std::array<Square, 4> out;
    for (auto& e : out) e.resize(size_t(h) * h);
    for (int r = 0; r < s; ++r)
        for (int c = 0; c < s; ++c) {
            const int e = (r < h) ? (c < h ? 0 : 2) : (c < h ? 1 : 3);
            out[e][size_t(r % h) * h + (c % h)] = source[size_t(r) * s + c];
        }
    return out;
}

// Assemble the quadrants, transpose, rows, transpose, rows.
inline Square synthesis2D(const std::array<Square, 4>& in, int s, const FilterSet& f) {
    const int h = s / 2;
    Square target(size_t(s) * s);
    for (int r = 0; r < s; ++r)
        for (int c = 0; c < s; ++c) {
            const int e = (r < h) ? (c < h ? 0 : 2) : (c < h ? 1 : 3);
            target[size_t(r) * s + c] = in[e][size_t(r % h) * h + (c % h)];
        }
    target = transpose(target, s);
    Square temp(target.size());
    for (int r = 0; r < s; ++r) {
        auto x = synthesis1D(&target[size_t(r) * s], f.C, f.D, s);
        std::copy(x.begin(), x.end(), temp.begin() + size_t(r) * s);
    }
    temp = transpose(temp, s);
    for (int r = 0; r < s; ++r) {
        auto x = synthesis1D(&temp[size_t(r) * s], f.C, f.D, s);
        std::copy(x.begin(), x.end(), target.begin() + size_t(r) * s);
    }
    return target;
}

// The stream read one bit at a time, each 32-bit word loaded (its four bytes
// checked against the valid count, the counter moved past it) when the first
// bit needed from it is read.
class LiteralBitReader {
public:
    LiteralBitReader(const uint8_t* bytes, int64_t validBytes, int32_t start, CallState& call)
        : bytes_(bytes), valid_(validBytes), call_(call), exhausted_(start == -1), start_(start) {
        if (!exhausted_) call_.counter = start;
    }

    bool readBits(uint32_t& out, int n) {
        if (exhausted_) return false;
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            uint32_t b = 0;
            if (!bit(b)) return false;
            v |= b << i;
        }
        out = v;
        return true;
    }

    // Bit by bit. When the count passes maxZeros in a word that still holds
    // a 1 bit, the position is left at the start of that word (or where the
    // count began, in the first word); otherwise past the word's end.
    BitReader::Count readZerosToOne(uint32_t& zeros, uint32_t maxZeros) {
        if (exhausted_) return BitReader::Count::Exhausted;
        const int64_t firstWord = used_ == 32 ? loadedWords_ : loadedWords_ - 1;
        const int startBit = used_ == 32 ? 0 : used_;
        uint64_t seen = 0;
        for (;;) {
            uint32_t b = 0;
            if (!bit(b)) return BitReader::Count::Exhausted;
            if (b) {
                zeros = static_cast<uint32_t>(seen);
                return BitReader::Count::Ok;
            }
            if (++seen > maxZeros) {
                const bool oneLater = used_ < 32 && (word_ >> used_) != 0;
                if (oneLater)
                    used_ = loadedWords_ - 1 == firstWord ? startBit : 0;
                else
                    used_ = 32;
                return BitReader::Count::TooLong;
            }
        }
    }

    int32_t codecStatus() const { return exhausted_ ? -1 : start_; }
    bool exhausted() const { return exhausted_; }
    void markInputExhausted() {
        call_.state = 1;
        exhausted_ = true;
    }

private:
    bool bit(uint32_t& b) {
        if (used_ == 32) {
            const int64_t at = call_.counter;
            if (at < 0 || at + 4 > valid_) {
                markInputExhausted();
                return false;
            }
            word_ = 0;
            for (int i = 0; i < 4; ++i) word_ = (word_ << 8) | bytes_[at + i];
            call_.counter = static_cast<int32_t>(at + 4);
            ++loadedWords_;
            used_ = 0;
        }
        b = (word_ >> used_) & 1u;
        ++used_;
        return true;
    }

    const uint8_t* bytes_;
    int64_t valid_;
    CallState& call_;
    bool exhausted_;
    int32_t start_;
    uint32_t word_ = 0;
    int used_ = 32;
    int64_t loadedWords_ = 0;
};

// The block decoder read bit by bit and placed by walking the positions:
// at each position the largest category whose run has counted down to 0 and
// that has values left takes it.
// Reader: BitReader or LiteralBitReader.
template <typename Reader>
void decodeBlock(int32_t* values, int n, Reader& reader) {
    for (int i = 0; i < n; ++i) values[i] = 0;
    auto bits = [&](int count, uint32_t& v) { return reader.readBits(v, count); };
    uint32_t b = 0;
    if (!bits(1, b) || !b) return;
    uint32_t k5 = 0;
    if (!bits(5, k5)) return;
    const int K = int(k5) + 1;
    std::vector<std::vector<int32_t>> vals(33), runs(33);
    int taken = 0;
    for (int c = K; c >= 1; --c) {
        if (!bits(1, b)) return;
        if (!b) {
            runs[c].push_back(n);
            continue;
        }
        if (c == 32) return reader.markInputExhausted();
        uint32_t k = 0;
        if (!bits(3, k)) return;
        long p = -1;
        const long free = n - taken;
        for (;;) {
            uint32_t q = 0, z = 0;
            for (;;) {
                if (!bits(1, z)) return;
                if (z) break;
                if (++q > (uint32_t(n) >> k)) return reader.markInputExhausted();
            }
            uint32_t low = 0;
            if (!bits(int(k), low)) return;
            const uint64_t r = (uint64_t(q) << k) + low;
            if (r > uint64_t(n)) return reader.markInputExhausted();
            runs[c].push_back(int32_t(r));
            p += long(r) + 1;
            if (p >= free) break;
            uint32_t sign = 0, m = 0;
            if (!bits(1, sign) || !bits(c - 1, m)) return;
            const int32_t v = int32_t(m + (1u << (c - 1)));
            vals[c].push_back(sign ? -v : v);
        }
        taken += int(vals[c].size());
    }
    std::vector<long> rem(33, 0);
    std::vector<size_t> placed(33, 0);
    for (int c = 1; c <= K; ++c) rem[c] = runs[c][0];
    for (int i = 0; i < n; ++i) {
        int due = 0;
        for (int c = K; c >= 1 && !due; --c)
            if (rem[c] == 0 && placed[c] < vals[c].size()) due = c;
        if (due) {
            values[i] = vals[due][placed[due]];
            ++placed[due];
            rem[due] = runs[due][placed[due]];
            for (int j = due + 1; j <= K; ++j) --rem[j];
        } else {
            for (int j = 1; j <= K; ++j) --rem[j];
        }
    }
}

}  // namespace zv::multires::reference
