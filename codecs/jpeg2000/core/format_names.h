// The two name tables of the option grammar: file extensions to formats and
// progression order names to their numbers.
#pragma once

namespace zv::j2k {

enum FileFormat {
  kFormatUnknown = -1,
  kFormatJ2k = 0,
  kFormatJp2 = 1,
  kFormatJpt = 2,
  kFormatPnm = 10,
  kFormatPgx = 11,
  kFormatBmp = 12,
  kFormatTif = 14,
  kFormatRaw = 15,
  kFormatTga = 16,
};

// The format of a file name by the text after its last ".", compared over
// its first three characters, ignoring case; kFormatUnknown without a "."
// or a match.
int formatFromExtension(const char* name);

// "LRCP" 0, "RLCP" 1, "RPCL" 2, "PCRL" 3, "CPRL" 4 by the first four
// characters (case-sensitive); -1 otherwise.
int progressionFromName(const char* text);

}  // namespace zv::j2k
