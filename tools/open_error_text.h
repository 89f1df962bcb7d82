// The text of the warning that shellopen shows when the shell cannot open
// what it was given. Pure formatting: no Windows headers here.
#pragma once

#include <cstddef>

namespace zv::tools {

// Size of shellopen's message buffer, terminating zero included.
constexpr std::size_t kOpenErrorBufferSize = 1024;

// Writes "Error opening <target>" into the buffer, cut to fit (always
// zero-terminated), so any length of argument text is safe.
void FormatOpenError(char (&buffer)[kOpenErrorBufferSize], const char* target);

}  // namespace zv::tools
