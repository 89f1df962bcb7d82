// The decoder's options: parsing an argument vector into the library's
// decoder parameters and the bridge's own settings, and the help text.
#pragma once

#include <openjpeg.h>

#include <string>

#include "core/encoder_options.h"
#include "core/format_names.h"
#include "core/report.h"

namespace zv::j2k {

struct DecoderOptions {
  DecoderOptions();  // the library's default decoder parameters

  opj_dparameters_t parameters;
  ImageFolderOptions folder;
  int inputFormat = kFormatJ2k;       // from the -i name
  std::string inputFile;              // -i: read instead of "compressedStream"
  int outputFormat = kFormatUnknown;  // from the -o name
  std::string outputFile;             // -o
};

// Parses argv[1..argc-1]; 0 when accepted, 1 when refused (-i, -o, -OutFor)
// or help was asked for. Anything else that is wrong only warns.
int parseDecoderOptions(int argc, const char* const* argv, DecoderOptions& options, Report& report);

void printDecoderHelp(Report& report);

}  // namespace zv::j2k
