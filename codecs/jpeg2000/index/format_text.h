#pragma once

#include <cstdarg>
#include <string>

namespace zv::j2k {

// printf into a string, of any length; a format the C library refuses gives
// the format itself.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatTextV(const char* format, va_list args);

}  // namespace zv::j2k
