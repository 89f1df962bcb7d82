// printf-style formatting into a string of the length the result needs, and
// the comparison of texts without regard to case.
#pragma once

#include <cstdarg>
#include <string>

namespace launcher {

#if defined(__GNUC__)
#define LAUNCHER_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define LAUNCHER_PRINTF(f, a)
#endif

std::string Format(const char* format, ...) LAUNCHER_PRINTF(1, 2);
std::string FormatV(const char* format, va_list args);

// Whether two texts are equal without regard to the case of ASCII letters.
bool EqualsNoCase(const std::string& a, const char* b);

}  // namespace launcher
