#include "core/format_names.h"

#include <strings.h>

#include <cstring>

namespace zv::j2k {

int formatFromExtension(const char* name) {
  static const struct {
    const char* extension;
    int format;
  } kTable[] = {
      {"pgx", kFormatPgx}, {"pnm", kFormatPnm}, {"pgm", kFormatPnm}, {"ppm", kFormatPnm},
      {"bmp", kFormatBmp}, {"tif", kFormatTif}, {"raw", kFormatRaw}, {"tga", kFormatTga},
      {"j2k", kFormatJ2k}, {"jp2", kFormatJp2}, {"jpt", kFormatJpt}, {"j2c", kFormatJ2k},
  };
  const char* dot = name ? std::strrchr(name, '.') : nullptr;
  if (!dot) return kFormatUnknown;
  for (const auto& entry : kTable) {
    if (strncasecmp(dot + 1, entry.extension, 3) == 0) return entry.format;
  }
  return kFormatUnknown;
}

int progressionFromName(const char* text) {
  static const char* const kNames[] = {"LRCP", "RLCP", "RPCL", "PCRL", "CPRL"};
  for (int k = 0; k < 5; ++k) {
    if (std::strncmp(text, kNames[k], 4) == 0) return k;
  }
  return -1;
}

}  // namespace zv::j2k
