#include "core/block_coder.h"

#include <algorithm>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zv::multires {

int chooseRiceParameter(const uint32_t* runs, int count) {
    // Start above any block the codec forms (fewer than 500000 values), so k = 0 always wins the first test.
    int64_t best = 1000000;
    int bestK = 0;
    for (int k = 0; k <= 7; ++k) {
        int64_t total = static_cast<int64_t>(count) * (k + 1);
        for (int i = 0; i < count; ++i) total += runs[i] >> k;
        if (total < best) {
            best = total;
            bestK = k;
        }
    }
    return bestK;
}

namespace {

uint32_t magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

// Bit i of the result is set when category[i] == c (eq) or <= c (le), for
// the 64 categories from category; those past the block's end read as 0
// and are kept out of both.
struct Masks {
    uint64_t eq, le;
};

#if defined(__SSE2__)
inline Masks masksOf(const uint8_t* category, uint8_t c) {
    const __m128i cc = _mm_set1_epi8(static_cast<char>(c));
    uint64_t eq = 0, le = 0;
    for (int part = 0; part < 4; ++part) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(category + 16 * part));
        eq |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, cc)))) << (16 * part);
        // x <= c as unsigned bytes: min(x, c) == x.
        le |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, cc), x))))
              << (16 * part);
    }
    return {eq, le};
}
#else
inline Masks masksOf(const uint8_t* category, uint8_t c) {
    uint64_t eq = 0, le = 0;
    for (int i = 0; i < 64; ++i) {
        eq |= static_cast<uint64_t>(category[i] == c) << i;
        le |= static_cast<uint64_t>(category[i] <= c) << i;
    }
    return {eq, le};
}
#endif

}  // namespace

// The run before a value of category c counts the positions since the
// previous value of c (or the block's start) that hold smaller categories;
// so it is the difference of the two values' ranks among the positions of
// categories <= c, less one. The ranks come from 64-position masks and
// population counts, one category at a time, largest first, which is also
// the order of the stream.
void encodeBlock(const int32_t* values, int n, BitWriter& writer, BlockScratch& scratch) {
    const int words = (n + 63) / 64;
    auto& category = scratch.category;
    // Whole 64-position words; positions past the block are marked with a
    // category no value has, so they fall in no mask.
    if (category.size() < static_cast<size_t>(words) * 64) category.resize(static_cast<size_t>(words) * 64);
    uint8_t* cat = category.data();
    uint64_t present = 0;
    for (int i = 0; i < n; ++i) {
        const int c = bitLength(magnitude(values[i]));
        cat[i] = static_cast<uint8_t>(c);
        present |= uint64_t{1} << c;
    }
    std::fill(cat + n, cat + static_cast<size_t>(words) * 64, uint8_t{255});
    const int K = 63 - __builtin_clzll(present);
    if (K == 0) {
        writer.writeBits(0, 1);
        return;
    }
    if (K == 32) throw std::logic_error("encodeBlock(): the value -2^31 cannot be coded");

    if (scratch.runs.size() < static_cast<size_t>(n) + 1) scratch.runs.resize(static_cast<size_t>(n) + 1);
    if (scratch.sorted.size() < static_cast<size_t>(n)) scratch.sorted.resize(n);
    uint32_t* runs = scratch.runs.data();
    int32_t* sorted = scratch.sorted.data();

    writer.writeBits(1, 1);
    writer.writeBits(static_cast<uint32_t>(K - 1), 5);
    for (int c = K; c >= 1; --c) {
        if (!(present >> c & 1)) {
            writer.writeBits(0, 1);
            continue;
        }
        int count = 0;
        int64_t rankBase = 0;  // positions of categories <= c before the current word
        int64_t previous = -1;
        for (int w = 0; w < words; ++w) {
            const Masks m = masksOf(cat + 64 * w, static_cast<uint8_t>(c));
            for (uint64_t eq = m.eq; eq; eq &= eq - 1) {
                const int b = __builtin_ctzll(eq);
                const int64_t rank = rankBase + __builtin_popcountll(m.le & ((uint64_t{1} << b) - 1));
                runs[count] = static_cast<uint32_t>(rank - previous - 1);
                sorted[count] = values[64 * w + b];
                ++count;
                previous = rank;
            }
            rankBase += __builtin_popcountll(m.le);
        }
        // The terminator: one more than the positions left after the last value.
        runs[count] = static_cast<uint32_t>(rankBase - previous);
        const int k = chooseRiceParameter(runs, count + 1);
        writer.writeBits(1u | (static_cast<uint32_t>(k) << 1), 4);
        const uint32_t mantissaMask = (1u << (c - 1)) - 1u;
        for (int i = 0; i < count; ++i) {
            writeRiceCode(writer, runs[i], k);
            const uint32_t field = (sorted[i] < 0 ? 1u : 0u) | ((magnitude(sorted[i]) & mantissaMask) << 1);
            writer.writeBits(field, c);
        }
        writeRiceCode(writer, runs[count], k);
    }
}

void decodeBlock(int32_t* values, int n, BitReader& reader, BlockScratch& scratch) {
    std::fill(values, values + n, 0);
    uint32_t bit = 0;
    if (!reader.readBits(bit, 1) || bit == 0) return;
    uint32_t field = 0;
    if (!reader.readBits(field, 5)) return;
    const int K = static_cast<int>(field) + 1;

    if (scratch.sorted.size() < static_cast<size_t>(n)) scratch.sorted.resize(n);
    if (scratch.slot.size() < static_cast<size_t>(n)) scratch.slot.resize(n);
    int32_t* decoded = scratch.sorted.data();
    int32_t* slot = scratch.slot.data();
    std::array<int32_t, kCategories> first{}, count{};
    int32_t taken = 0;
    auto corrupt = [&] { reader.markInputExhausted(); };

    for (int c = K; c >= 1; --c) {
        first[c] = taken;
        if (!reader.readBits(bit, 1)) return;
        if (!bit) continue;
        if (c == 32) return corrupt();
        uint32_t k = 0;
        if (!reader.readBits(k, 3)) return;
        const int32_t free = n - taken;
        int64_t p = -1;
        for (;;) {
            uint32_t run = 0;
            switch (readRiceCode(reader, run, static_cast<int>(k), static_cast<uint32_t>(n))) {
                case ReadStatus::Ok: break;
                case ReadStatus::Exhausted: return;
                case ReadStatus::Corrupt: return corrupt();
            }
            p += static_cast<int64_t>(run) + 1;
            if (p >= free) break;
            // The sign bit, then the c - 1 bits below the leading one.
            uint32_t valueField = 0;
            if (!reader.readBits(valueField, c)) return;
            const int32_t v = static_cast<int32_t>((valueField >> 1) + (1u << (c - 1)));
            decoded[taken + count[c]] = (valueField & 1u) ? -v : v;
            slot[taken + count[c]] = static_cast<int32_t>(p);
            ++count[c];
        }
        taken += count[c];
    }

    // Placement: the values of a category go to the free positions (those not
    // taken by a larger category) whose indices among them the runs gave.
    auto& freePositions = scratch.freePositions;
    if (freePositions.size() < static_cast<size_t>(n)) freePositions.resize(n);
    int32_t* F = freePositions.data();
    for (int32_t i = 0; i < n; ++i) F[i] = i;
    int32_t freeCount = n;
    int32_t remaining = taken;
    for (int c = K; c >= 1 && remaining > 0; --c) {
        const int32_t m = count[c];
        if (!m) continue;
        const int32_t* s = slot + first[c];
        const int32_t* v = decoded + first[c];
        for (int32_t j = 0; j < m; ++j) values[F[s[j]]] = v[j];
        remaining -= m;
        if (!remaining) break;
        // Drop the taken slots, moving the runs between them down.
        int32_t out = s[0];
        for (int32_t j = 0; j < m; ++j) {
            const int32_t from = s[j] + 1;
            const int32_t to = (j + 1 < m) ? s[j + 1] : freeCount;
            std::copy(F + from, F + to, F + out);
            out += to - from;
        }
        freeCount = out;
    }
}

}  // namespace zv::multires
