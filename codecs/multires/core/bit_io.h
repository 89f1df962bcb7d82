// Bit writer and reader of the multi-resolution stream: fields packed least
// significant bit first into 32-bit words. The writer appends words to a
// vector; the reader loads words from bytes, most significant byte first, and
// never touches a byte at or beyond the valid count.
#pragma once

#include <algorithm>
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
inline void advanceState(CallState& call) { call.state = static_cast<int32_t>(static_cast<uint32_t>(call.state) + 1u); }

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

// The read state of a BitReader as a plain value, so that a loop reading
// many fields can keep it in registers and hand it back when done.
//
// Words are counted as loaded exactly as a reader taking one 32-bit word at a
// time would load them: only when a bit it needs lies in the word. That count
// is what the caller sees (counter), and running out happens at the same read.
// Independently of it, the word after the loaded ones is fetched ahead into
// buf whenever it lies below the end; fetching never reaches a byte at or
// beyond the valid count.
struct BitCursor {
    const uint8_t* bytes = nullptr;
    uint64_t buf = 0;     // unread bits of the fetched words, the next bit lowest; bits from avail up are 0
    int avail = 0;        // bits in buf
    int loaded = 0;       // of them, bits of words counted as loaded (0..32); the rest (0 or 32) is fetched ahead
    int64_t counter = 0;  // byte index of the next word to count as loaded
    int64_t end = 0;      // byte index past the last word that may be loaded
    bool exhausted = false;
    bool newlyExhausted = false;  // ran out (or was marked so) since the owner last looked

    // Loads a word: true when it lies below the end.
    bool loadWord() {
        if (counter + 4 > end) {
            markExhausted();
            return false;
        }
        counter += 4;
        loaded += 32;
        return true;
    }
    // The word stored at b, most significant byte first.
    static uint64_t wordAt(const uint8_t* b) {
        return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
               (static_cast<uint32_t>(b[2]) << 8) | static_cast<uint32_t>(b[3]);
    }
    // Fetches the word at counter when none is fetched ahead (avail == loaded, so avail <= 32).
    void fetchAhead() {
        if (avail == loaded && counter + 4 <= end) {
            buf |= wordAt(bytes + counter) << avail;
            avail += 32;
        }
    }
    // Drops n (0..avail) bits already known to be in loaded words or the word
    // fetched ahead, counting that word as loaded when one of them lies in it.
    void consume(int n) {
        buf = n < 64 ? buf >> n : 0;
        avail -= n;
        if (n > loaded) {
            counter += 4;
            loaded += 32 - n;
            fetchAhead();
        } else {
            loaded -= n;
        }
    }
    // Nothing is left buffered, so no read finds bits any more.
    void markExhausted() {
        exhausted = true;
        newlyExhausted = true;
        buf = 0;
        avail = 0;
        loaded = 0;
    }

    bool readBits(uint32_t& out, int n) {
        if (exhausted) return false;
        if (n > loaded && counter + 4 > end) {
            markExhausted();
            return false;
        }
        out = static_cast<uint32_t>(buf & ((uint64_t{1} << n) - 1));
        consume(n);
        return true;
    }

    enum class Count { Ok, Exhausted, TooLong };
    Count readZerosToOne(uint32_t& zeros, uint32_t maxZeros) {
        if (exhausted) return Count::Exhausted;
        uint64_t seen = 0;
        for (;;) {
            if (loaded > 0) {
                const uint64_t rest = buf & ((uint64_t{1} << loaded) - 1);
                if (rest != 0) {
                    const int z = __builtin_ctzll(rest);
                    if (seen + static_cast<uint64_t>(z) > maxZeros) return Count::TooLong;
                    zeros = static_cast<uint32_t>(seen + static_cast<uint64_t>(z));
                    consume(z + 1);
                    return Count::Ok;
                }
                seen += static_cast<uint64_t>(loaded);
                consume(loaded);
                if (seen > maxZeros) return Count::TooLong;
            }
            if (!loadWord()) return Count::Exhausted;
            fetchAhead();
        }
    }
};

// The reader keeps the caller's counter and "state" as a reader loading one
// word at a time would: the counter moves past each word as it is loaded, and
// "state" becomes 1 when the input runs out. While it reads, the counter is
// its own: the next word is the one after the last it loaded.
class BitReader {
public:
    using Count = BitCursor::Count;

    // start: byte index of the stream's first word, or -1 when there is
    // nothing to read. validBytes: no byte at or beyond it is read.
    BitReader(const uint8_t* bytes, int64_t validBytes, int32_t start, CallState& call) : start_(start), call_(call) {
        cur_.bytes = bytes;
        // Word w may be loaded when start + 4w + 4 <= validBytes and its
        // index start + 4w is a non-negative int (the counter is an int).
        int64_t words = 0;
        if (start >= 0 && validBytes >= start) {
            const int64_t limit = std::min<int64_t>(validBytes, int64_t{INT32_MAX} + 4);
            words = (limit - start) / 4;
        }
        cur_.end = int64_t{start} + 4 * words;
        cur_.exhausted = start == -1;
        restart();
    }

    // Back to the start index, nothing buffered. Exhaustion is not cleared.
    void restart() {
        if (cur_.exhausted) return;
        cur_.buf = 0;
        cur_.avail = 0;
        cur_.loaded = 0;
        cur_.counter = start_;
        cur_.fetchAhead();
        sync();
    }

    // Reads n bits (0 <= n <= 31). Returns false, leaving out unchanged, when
    // the input is or becomes exhausted.
    bool readBits(uint32_t& out, int n) {
        const bool ok = cur_.readBits(out, n);
        sync();
        return ok;
    }

    // Counts 0 bits up to and including the first 1 bit (zeros excludes it).
    // Stops with TooLong as soon as more than maxZeros zeros are seen, without
    // loading a word it does not need.
    Count readZerosToOne(uint32_t& zeros, uint32_t maxZeros) {
        const Count c = cur_.readZerosToOne(zeros, maxZeros);
        sync();
        return c;
    }

    // The reader's status: the start index, or -1 once the input is exhausted.
    int32_t codecStatus() const { return cur_.exhausted ? -1 : start_; }
    bool exhausted() const { return cur_.exhausted; }

    // "state" becomes 1 and every later read delivers nothing.
    void markInputExhausted() {
        cur_.markExhausted();
        sync();
    }

    // The read state, to be read on and handed back with resume() before the
    // reader is used again. The counter seen by the caller and "state" are
    // brought up to date by resume().
    BitCursor cursor() const { return cur_; }
    void resume(const BitCursor& cursor) {
        cur_ = cursor;
        sync();
    }

private:
    // The caller's view: the counter (untouched when there is nothing to
    // read), and "state" 1 once the input ran out.
    void sync() {
        if (start_ != -1) call_.counter = static_cast<int32_t>(static_cast<uint32_t>(cur_.counter));
        if (cur_.newlyExhausted) {
            call_.state = 1;
            cur_.newlyExhausted = false;
        }
    }

    int32_t start_;
    CallState& call_;
    BitCursor cur_;
};

}  // namespace zv::multires
