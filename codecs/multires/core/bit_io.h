// Bit writer and reader of the multi-resolution stream: fields packed least
// significant bit first into 32-bit words. The writer appends words to a
// vector; the reader loads words from bytes, most significant byte first, and
// never touches a byte at or beyond the valid count.
#pragma once

#include <cstdint>
#include <vector>

namespace zv::multires {

// The Java-visible status of one decode: the byte index of the next word to
// load and the progress counter "state".
struct CallState {
    int32_t counter = 0;
    int32_t state = 0;
};

// One progress point: "state" plus one (wrapping, as a Java int would).
inline void advanceState(CallState& call) {
    call.state = static_cast<int32_t>(static_cast<uint32_t>(call.state) + 1u);
}

class BitWriter {
public:
    explicit BitWriter(std::vector<uint32_t>& words) : words_(words) {}

    void reset() {
        buffer_ = 0;
        count_ = 0;
    }
    // Appends the n low bits of value (0 <= n <= 32; value < 2^n, so 0 when n is 32).
    void writeBits(uint32_t value, int n) {
        buffer_ |= static_cast<uint64_t>(value) << count_;
        count_ += n;
        if (count_ >= 32) {
            words_.push_back(static_cast<uint32_t>(buffer_));
            buffer_ >>= 32;
            count_ -= 32;
        }
    }
    // n zero bits, n >= 0.
    void writeZeros(uint64_t n) {
        while (n >= 32) {
            writeBits(0, 32);
            n -= 32;
        }
        writeBits(0, static_cast<int>(n));
    }
    // Stores a partly filled word (its upper bits zero) and empties the buffer.
    void flush() {
        if (count_ > 0) words_.push_back(static_cast<uint32_t>(buffer_));
        reset();
    }
    int pendingBits() const { return count_; }

    // Appends everything another writer holds: its words, then its pending bits.
    void append(const BitWriter& other) {
        if (count_ == 0) {
            words_.insert(words_.end(), other.words_.begin(), other.words_.end());
        } else {
            for (uint32_t w : other.words_) writeBits(w, 32);
        }
        writeBits(static_cast<uint32_t>(other.buffer_), other.count_);
    }

private:
    std::vector<uint32_t>& words_;
    uint64_t buffer_ = 0;
    int count_ = 0;
};

class BitReader {
public:
    // start: byte index of the stream's first word, or -1 when there is
    // nothing to read. validBytes: no byte at or beyond it is read.
    BitReader(const uint8_t* bytes, int64_t validBytes, int32_t start, CallState& call)
        : bytes_(bytes), valid_(validBytes), start_(start), status_(start), call_(call) {
        restart();
    }

    // Back to the start index, nothing buffered. Exhaustion is not cleared.
    void restart() {
        used_ = 32;
        word_ = 0;
        if (status_ != -1) call_.counter = start_;
    }

    // Reads n bits (0 <= n <= 31). Returns false, leaving out unchanged, when
    // the input is or becomes exhausted.
    bool readBits(uint32_t& out, int n) {
        if (status_ == -1) return false;
        if (used_ + n <= 32) {
            out = static_cast<uint32_t>((static_cast<uint64_t>(word_) >> used_) & ((1ull << n) - 1));
            used_ += n;
            return true;
        }
        const int lowBits = 32 - used_;
        const uint32_t low = static_cast<uint32_t>(static_cast<uint64_t>(word_) >> used_);
        if (!loadWord()) return false;
        const int highBits = n - lowBits;
        out = low | ((word_ & ((1u << highBits) - 1u)) << lowBits);
        used_ = highBits;
        return true;
    }

    enum class Count { Ok, Exhausted, TooLong };
    // Counts 0 bits up to and including the first 1 bit (zeros excludes it).
    // Stops with TooLong as soon as more than maxZeros zeros are seen, without
    // loading a word it does not need.
    Count readZerosToOne(uint32_t& zeros, uint32_t maxZeros) {
        if (status_ == -1) return Count::Exhausted;
        uint64_t seen = 0;
        for (;;) {
            if (used_ < 32) {
                const uint32_t rest = word_ >> used_;
                if (rest != 0) {
                    const int z = __builtin_ctz(rest);
                    if (seen + static_cast<uint64_t>(z) > maxZeros) return Count::TooLong;
                    zeros = static_cast<uint32_t>(seen + static_cast<uint64_t>(z));
                    used_ += z + 1;
                    return Count::Ok;
                }
                seen += static_cast<uint64_t>(32 - used_);
                used_ = 32;
                if (seen > maxZeros) return Count::TooLong;
            }
            if (!loadWord()) return Count::Exhausted;
            used_ = 0;
        }
    }

    // The reader's status: the start index, or -1 once the input is exhausted.
    int32_t codecStatus() const { return status_; }
    bool exhausted() const { return status_ == -1; }

    // "state" becomes 1 and every later read delivers nothing.
    void markInputExhausted() {
        call_.state = 1;
        status_ = -1;
    }

private:
    bool loadWord() {
        const int64_t at = call_.counter;
        if (at < 0 || at + 4 > valid_) {
            markInputExhausted();
            return false;
        }
        const uint8_t* b = bytes_ + at;
        word_ = (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
                (static_cast<uint32_t>(b[2]) << 8) | static_cast<uint32_t>(b[3]);
        call_.counter = static_cast<int32_t>(at + 4);
        return true;
    }

    const uint8_t* bytes_;
    int64_t valid_;
    int32_t start_;
    int32_t status_;
    CallState& call_;
    uint32_t word_ = 0;
    int used_ = 32;
};

}  // namespace zv::multires
