#include "core/block_coder.h"

#include <algorithm>
#include <stdexcept>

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

}  // namespace

void encodeBlock(const int32_t* values, int n, BitWriter& writer, BlockScratch& scratch) {
    std::array<int32_t, kCategories> count{};
    auto& category = scratch.category;
    if (category.size() < static_cast<size_t>(n)) category.resize(n);
    int K = 0;
    for (int i = 0; i < n; ++i) {
        const int c = bitLength(magnitude(values[i]));
        category[i] = static_cast<uint8_t>(c);
        ++count[c];
        K = std::max(K, c);
    }
    if (K == 0) {
        writer.writeBits(0, 1);
        return;
    }
    if (K == 32) throw std::logic_error("encodeBlock(): the value -2^31 cannot be coded");

    // Each category's runs (its terminator last) and values, in block order.
    std::array<int32_t, kCategories> runStart{}, valueStart{};
    int32_t runTotal = 0, valueTotal = 0;
    for (int c = 1; c <= K; ++c) {
        runStart[c] = runTotal;
        valueStart[c] = valueTotal;
        if (count[c]) runTotal += count[c] + 1;
        valueTotal += count[c];
    }
    if (scratch.runs.size() < static_cast<size_t>(runTotal)) scratch.runs.resize(runTotal);
    if (scratch.sorted.size() < static_cast<size_t>(valueTotal)) scratch.sorted.resize(valueTotal);
    uint32_t* runs = scratch.runs.data();
    int32_t* sorted = scratch.sorted.data();

    // The run counter of category c is smallerNonZero[c] plus the zeros met
    // since its last value (zeros - zerosAtLast[c]). Counters of categories
    // above every value met so far are brought up when such a value arrives.
    std::array<uint32_t, kCategories> smallerNonZero{}, zerosAtLast{};
    std::array<int32_t, kCategories> runAt = runStart, valueAt = valueStart;
    uint32_t zeros = 0, nonZeros = 0;
    int highest = 0;
    for (int i = 0; i < n; ++i) {
        const int c = category[i];
        if (c == 0) {
            ++zeros;
            continue;
        }
        if (c > highest) {
            for (int j = highest + 1; j <= c; ++j) smallerNonZero[j] = nonZeros;
            highest = c;
        }
        runs[runAt[c]++] = smallerNonZero[c] + (zeros - zerosAtLast[c]);
        sorted[valueAt[c]++] = values[i];
        smallerNonZero[c] = 0;
        zerosAtLast[c] = zeros;
        for (int j = c + 1; j <= highest; ++j) ++smallerNonZero[j];
        ++nonZeros;
    }

    writer.writeBits(1, 1);
    writer.writeBits(static_cast<uint32_t>(K - 1), 5);
    for (int c = K; c >= 1; --c) {
        if (!count[c]) {
            writer.writeBits(0, 1);
            continue;
        }
        uint32_t* r = runs + runStart[c];
        r[count[c]] = smallerNonZero[c] + (zeros - zerosAtLast[c]) + 1;
        const int k = chooseRiceParameter(r, count[c] + 1);
        writer.writeBits(1u | (static_cast<uint32_t>(k) << 1), 4);
        const uint32_t mantissaMask = (1u << (c - 1)) - 1u;
        const int32_t* v = sorted + valueStart[c];
        for (int i = 0; i < count[c]; ++i) {
            writeRiceCode(writer, r[i], k);
            const uint32_t field = (v[i] < 0 ? 1u : 0u) | ((magnitude(v[i]) & mantissaMask) << 1);
            writer.writeBits(field, c);
        }
        writeRiceCode(writer, r[count[c]], k);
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
