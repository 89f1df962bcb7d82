// A text assembled from pieces that keeps at most a fixed number of
// characters but counts the length of everything appended, so a text far
// beyond what its user accepts is measured without ever being built.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace launcher {

class BoundedText {
public:
    explicit BoundedText(size_t capacity) : capacity_(capacity) {}

    void append(const char* s, size_t n) {
        length_ += n;
        if (text_.size() < capacity_) text_.append(s, std::min(n, capacity_ - text_.size()));
    }
    void append(const std::string& s) { append(s.data(), s.size()); }
    BoundedText& operator+=(const std::string& s) {
        append(s);
        return *this;
    }

    // The length of everything appended; text() holds all of it only while it fits.
    uint64_t length() const { return length_; }
    bool complete() const { return length_ == text_.size(); }
    const std::string& text() const { return text_; }
    std::string take() { return std::move(text_); }

private:
    size_t capacity_;
    uint64_t length_ = 0;
    std::string text_;
};

}  // namespace launcher
