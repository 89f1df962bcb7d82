#include "open_error_text.h"

#include <cstdio>

namespace zv::tools {

void FormatOpenError(char (&buffer)[kOpenErrorBufferSize], const char* target) {
    std::snprintf(buffer, sizeof buffer, "Error opening %s", target ? target : "");
}

}  // namespace zv::tools
