#include "core/report.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace zv::j2k {

namespace {

std::string vformat(const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  char small[512];
  const int n = std::vsnprintf(small, sizeof small, format, args);
  std::string text;
  if (n < 0) {
    text = format;
  } else if (static_cast<size_t>(n) < sizeof small) {
    text.assign(small, static_cast<size_t>(n));
  } else {
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, again);
    text.assign(big.data(), static_cast<size_t>(n));
  }
  va_end(again);
  return text;
}

}  // namespace

std::string formatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformat(format, args);
  va_end(args);
  return text;
}

void Report::printOut(const char* format, ...) {
  va_list args;
  va_start(args, format);
  out(vformat(format, args));
  va_end(args);
}

void Report::printErr(const char* format, ...) {
  va_list args;
  va_start(args, format);
  err(vformat(format, args));
  va_end(args);
}

}  // namespace zv::j2k
