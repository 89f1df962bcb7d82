#include "core/block_coder.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/target_clones.h"

namespace zv::multires {

// One pass over the runs sums all eight shifted totals side by side (sums of
// runs stay far below 2^32: a block holds fewer than 2^18 positions).
ZV_TARGET_CLONES("avx2", "default")
int chooseRiceParameter(const uint32_t* runs, int count) {
    uint32_t shifted[8] = {};
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < 8; ++k) shifted[k] += runs[i] >> k;
    // Start above any block the codec forms (fewer than 500000 values), so k = 0 always wins the first test.
    int64_t best = 1000000;
    int bestK = 0;
    for (int k = 0; k <= 7; ++k) {
        const int64_t total = static_cast<int64_t>(count) * (k + 1) + shifted[k];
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

// Writes the category of each value to cat and returns the set of categories
// present (bit c for category c).
uint64_t categorizeScalar(const int32_t* values, int n, uint8_t* cat) {
    uint64_t present = 0;
    for (int i = 0; i < n; ++i) {
        const int c = bitLength(magnitude(values[i]));
        cat[i] = static_cast<uint8_t>(c);
        present |= uint64_t{1} << c;
    }
    return present;
}

#if defined(__SSE2__)
// Sixteen values a step: the bit length of a magnitude below 2^24 is the
// exponent of its float, which holds it exactly; larger magnitudes are
// shifted down by 8 first and given 8 back. -2^31 has no magnitude in 31
// bits and is left to the scalar form.
uint64_t categorize(const int32_t* values, int n, uint8_t* cat) {
    const __m128i big = _mm_set1_epi32(0xFFFFFF);
    const __m128i eight = _mm_set1_epi32(8);
    const __m128i bias = _mm_set1_epi32(126);
    const __m128i minInt = _mm_set1_epi32(INT32_MIN);
    __m128i highest = _mm_setzero_si128(), seen = _mm_setzero_si128();
    auto lengths = [&](const int32_t* v) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
        seen = _mm_or_si128(seen, _mm_cmpeq_epi32(x, minInt));
        const __m128i sign = _mm_srai_epi32(x, 31);
        const __m128i m = _mm_sub_epi32(_mm_xor_si128(x, sign), sign);  // |x|
        const __m128i hi = _mm_cmpgt_epi32(m, big);
        const __m128i y = _mm_or_si128(_mm_and_si128(hi, _mm_srli_epi32(m, 8)), _mm_andnot_si128(hi, m));
        const __m128i e = _mm_sub_epi32(_mm_srli_epi32(_mm_castps_si128(_mm_cvtepi32_ps(y)), 23), bias);
        const __m128i nonzero = _mm_xor_si128(_mm_cmpeq_epi32(y, _mm_setzero_si128()), _mm_set1_epi32(-1));
        return _mm_add_epi32(_mm_and_si128(e, nonzero), _mm_and_si128(hi, eight));
    };
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_packs_epi32(lengths(values + i), lengths(values + i + 4));
        const __m128i b = _mm_packs_epi32(lengths(values + i + 8), lengths(values + i + 12));
        const __m128i bytes = _mm_packus_epi16(a, b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cat + i), bytes);
        highest = _mm_max_epu8(highest, bytes);
    }
    uint64_t present = categorizeScalar(values + i, n - i, cat + i);
    if (_mm_movemask_epi8(seen)) return categorizeScalar(values, n, cat);
    alignas(16) uint8_t top[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(top), highest);
    int K = 0;
    for (uint8_t t : top) K = std::max<int>(K, t);
    // Every category up to the largest counts as present here; a category
    // with no value is found empty when its positions are walked.
    if (K > 0) present |= (uint64_t{2} << K) - 2;
    return present | (i > 0 ? 1u : 0u);
}
#else
uint64_t categorize(const int32_t* values, int n, uint8_t* cat) { return categorizeScalar(values, n, cat); }
#endif

}  // namespace

// The run before a value of category c counts the positions since the
// previous value of c (or the block's start) that hold smaller categories;
// so it is the difference of the two values' ranks among the positions of
// categories <= c, less one. The ranks come from 64-position masks and
// population counts, one category at a time, largest first, which is also
// the order of the stream.
// Built for plain x86-64 and for processors with a population count
// instruction, chosen at load time; both give the same bits.
ZV_TARGET_CLONES("popcnt", "default")
void encodeBlock(const int32_t* values, int n, BitWriter& writer, BlockScratch& scratch) {
    const int words = (n + 63) / 64;
    auto& category = scratch.category;
    // Whole 64-position words; positions past the block are marked with a
    // category no value has, so they fall in no mask.
    if (category.size() < static_cast<size_t>(words) * 64) category.resize(static_cast<size_t>(words) * 64);
    uint8_t* cat = category.data();
    const uint64_t present = categorize(values, n, cat);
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
        if (count == 0) {
            writer.writeBits(0, 1);
            continue;
        }
        // The terminator: one more than the positions left after the last value.
        runs[count] = static_cast<uint32_t>(rankBase - previous);
        const int k = chooseRiceParameter(runs, count + 1);
        writer.writeBits(1u | (static_cast<uint32_t>(k) << 1), 4);
        const uint32_t mantissaMask = (1u << (c - 1)) - 1u;
        for (int i = 0; i < count; ++i) {
            const uint32_t field = (sorted[i] < 0 ? 1u : 0u) | ((magnitude(sorted[i]) & mantissaMask) << 1);
            const uint32_t q = runs[i] >> k;
            if (q + static_cast<uint32_t>(k + 1 + c) <= 32) {
                // The run's code and the value's field as one write of the same bits.
                const uint64_t bits = (1u | ((runs[i] & ((1u << k) - 1u)) << 1) | (uint64_t{field} << (k + 1))) << q;
                writer.writeBits(static_cast<uint32_t>(bits), static_cast<int>(q) + k + 1 + c);
            } else {
                writeRiceCode(writer, runs[i], k);
                writer.writeBits(field, c);
            }
        }
        writeRiceCode(writer, runs[count], k);
    }
}

namespace {

// The reader's state held in a local for the block, handed back on every way out.
struct HeldCursor {
    explicit HeldCursor(BitReader& r) : reader(r), cursor(r.cursor()) {}
    ~HeldCursor() { reader.resume(cursor); }
    HeldCursor(const HeldCursor&) = delete;
    HeldCursor& operator=(const HeldCursor&) = delete;

    BitReader& reader;
    BitCursor cursor;
};

}  // namespace

void parseBlock(int n, BitReader& reader, ParseArena& arena, ParsedBlock& block) {
    block = ParsedBlock();
    block.n = n;
    block.offset = arena.used;
    const size_t need = static_cast<size_t>(arena.used) + static_cast<size_t>(n);
    if (arena.values.size() < need) {
        const size_t grown = std::max(need, 2 * arena.values.size());
        arena.values.resize(grown);
        arena.slots.resize(grown);
    }
    HeldCursor held(reader);
    BitCursor& in = held.cursor;

    uint32_t bit = 0;
    if (!in.readBits(bit, 1) || bit == 0) return;
    uint32_t field = 0;
    if (!in.readBits(field, 5)) return;
    const int K = static_cast<int>(field) + 1;

    int32_t* decoded = arena.values.data() + block.offset;
    int32_t* slot = arena.slots.data() + block.offset;
    std::array<int32_t, kCategories> first{}, count{};
    int32_t taken = 0;
    auto corrupt = [&] { in.markExhausted(); };

    for (int c = K; c >= 1; --c) {
        first[c] = taken;
        if (!in.readBits(bit, 1)) return;
        if (!bit) continue;
        if (c == 32) return corrupt();
        uint32_t k = 0;
        if (!in.readBits(k, 3)) return;
        const int32_t free = n - taken;
        const uint64_t lowMask = (uint64_t{1} << k) - 1;
        const int32_t lead = int32_t{1} << (c - 1);
        int32_t* values = decoded + taken;
        int32_t* slots = slot + taken;
        int32_t m = 0;
        int64_t p = -1;
        // While the word after the one fetched ahead lies below the end, a
        // value whose run code and field lie in the buffered bits is read
        // straight from them: the bits dropped, the words counted as loaded
        // and the next word fetched without a branch. Anything else goes field
        // by field, which also finds every fault: the last run (it reaches
        // the end of the block, as a run longer than the block does too), a
        // unary count not ended in the buffer, the end of the input.
        const int64_t aheadLimit = in.end - 8;
        for (;;) {
            uint32_t valueField = 0;
            if (in.counter <= aheadLimit) {
                // Here a word is always fetched ahead: avail == loaded + 32.
                uint64_t buf = in.buf;
                int loaded = in.loaded;
                const uint8_t* following = in.bytes + in.counter + 4;
                const uint8_t* const followingLimit = in.bytes + aheadLimit + 4;
                while (following <= followingLimit) {
                    const int z = buf ? __builtin_ctzll(buf) : 64;
                    const int riceBits = z + 1 + static_cast<int>(k);
                    const int total = riceBits + c;
                    if (total > loaded + 32) break;  // also when no 1 bit is buffered
                    const uint32_t run =
                        static_cast<uint32_t>(z) << k | static_cast<uint32_t>((buf >> z >> 1) & lowMask);
                    const int64_t next = p + static_cast<int64_t>(run) + 1;
                    if (next >= free) break;
                    p = next;
                    valueField = static_cast<uint32_t>(buf >> riceBits) & ((2u << (c - 1)) - 1u);
                    const uint64_t word = BitCursor::wordAt(following);
                    buf = (buf >> (total - 1)) >> 1;
                    loaded -= total;
                    const int crossed = loaded >> 31;  // -1 when the word fetched ahead was reached
                    buf |= (word << ((loaded + 32) & 63)) & static_cast<uint64_t>(static_cast<int64_t>(crossed));
                    following += crossed & 4;
                    loaded += crossed & 32;
                    const int32_t v = static_cast<int32_t>(valueField >> 1) + lead;
                    const int32_t negative = -static_cast<int32_t>(valueField & 1u);
                    values[m] = (v ^ negative) - negative;
                    slots[m] = static_cast<int32_t>(p);
                    ++m;
                }
                in.buf = buf;
                in.loaded = loaded;
                in.avail = loaded + 32;
                in.counter = (following - in.bytes) - 4;
            }
            uint32_t run = 0;
            switch (readRiceCode(in, run, static_cast<int>(k), static_cast<uint32_t>(n))) {
                case ReadStatus::Ok:
                    break;
                case ReadStatus::Exhausted:
                    return;
                case ReadStatus::Corrupt:
                    return corrupt();
            }
            p += static_cast<int64_t>(run) + 1;
            if (p >= free) break;
            // The sign bit, then the c - 1 bits below the leading one.
            if (!in.readBits(valueField, c)) return;
            const int32_t v = static_cast<int32_t>(valueField >> 1) + lead;
            values[m] = (valueField & 1u) ? -v : v;
            slots[m] = static_cast<int32_t>(p);
            ++m;
        }
        count[c] = m;
        taken += m;
    }
    // Complete: the block keeps its values.
    block.K = K;
    block.taken = taken;
    block.first = first;
    block.count = count;
    arena.used += taken;
}

void placeBlock(const ParsedBlock& block, const ParseArena& arena, int32_t* values, std::vector<int32_t>& scratch) {
    const int n = block.n;
    std::fill(values, values + n, 0);
    if (block.taken == 0) return;
    const int32_t* decoded = arena.values.data() + block.offset;
    const int32_t* slot = arena.slots.data() + block.offset;

    // The values of a category go to the free positions (those not taken by
    // a larger category) whose indices among them the runs gave.
    if (scratch.size() < static_cast<size_t>(n)) scratch.resize(n);
    int32_t* F = scratch.data();
    for (int32_t i = 0; i < n; ++i) F[i] = i;
    int32_t freeCount = n;
    int32_t remaining = block.taken;
    for (int c = block.K; c >= 1 && remaining > 0; --c) {
        const int32_t m = block.count[c];
        if (!m) continue;
        const int32_t* s = slot + block.first[c];
        const int32_t* v = decoded + block.first[c];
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

void decodeBlock(int32_t* values, int n, BitReader& reader, BlockScratch& scratch) {
    scratch.arena.used = 0;
    ParsedBlock block;
    parseBlock(n, reader, scratch.arena, block);
    placeBlock(block, scratch.arena, values, scratch.freePositions);
}

}  // namespace zv::multires
