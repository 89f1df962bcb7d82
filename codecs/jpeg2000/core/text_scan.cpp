#include "core/text_scan.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cstring>
#include <system_error>

namespace zv::j2k {

namespace {

const char* skipSpace(const char* p) {
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  return p;
}

}  // namespace

bool TextCursor::readInt(int& value) {
  const char* p = skipSpace(p_);
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  long long v = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    v = v * 10 + (*p++ - '0');
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v > INT_MAX || v < INT_MIN) return false;
  value = static_cast<int>(v);
  p_ = p;
  return true;
}

bool TextCursor::readFloat(float& value) {
  const char* p = skipSpace(p_);
  const char* start = p;
  if (*p == '+') ++p;  // from_chars takes no '+'
  if (*p == '-' && start != p) return false;
  const char* end = p + std::strlen(p);
  float v = 0;
  const auto [next, ec] = std::from_chars(p, end, v);
  if (ec != std::errc() || next == p) return false;
  value = v;
  p_ = next;
  return true;
}

bool TextCursor::readChar(char c) {
  if (*p_ != c || c == '\0') return false;
  ++p_;
  return true;
}

bool TextCursor::readAnyChar(char& c) {
  if (*p_ == '\0') return false;
  c = *p_++;
  return true;
}

bool TextCursor::readWord(std::string& word, int max) {
  const char* p = skipSpace(p_);
  int n = 0;
  while (n < max && p[n] && !std::isspace(static_cast<unsigned char>(p[n]))) ++n;
  if (n == 0) return false;
  word.assign(p, static_cast<size_t>(n));
  p_ = p + n;
  return true;
}

bool TextCursor::skip(long n) {
  for (; n > 0; --n) {
    if (*p_ == '\0') return false;
    ++p_;
  }
  return true;
}

bool TextCursor::skipPast(char c) {
  while (*p_ && *p_ != c) ++p_;
  if (*p_ == '\0') return false;
  ++p_;
  return true;
}

}  // namespace zv::j2k
