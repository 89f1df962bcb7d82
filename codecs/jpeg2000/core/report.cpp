#include "core/report.h"

#include <cstdarg>

namespace zv::j2k {

void Report::printOut(const char* format, ...) {
  va_list args;
  va_start(args, format);
  out(formatTextV(format, args));
  va_end(args);
}

void Report::printErr(const char* format, ...) {
  va_list args;
  va_start(args, format);
  err(formatTextV(format, args));
  va_end(args);
}

}  // namespace zv::j2k
