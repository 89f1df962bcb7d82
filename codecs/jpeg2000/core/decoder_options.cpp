#include "core/decoder_options.h"

#include <cstring>

#include "core/option_scanner.h"
#include "core/text_scan.h"

namespace zv::j2k {

DecoderOptions::DecoderOptions() {
  std::memset(&parameters, 0, sizeof parameters);
  opj_set_default_decoder_parameters(&parameters);
}

namespace {

const LongOption kDecoderLongOptions[] = {
    {"ImgDir", LongOption::kRequired, 'y'},
    {"OutFor", LongOption::kRequired, 'O'},
};
constexpr const char* kDecoderLetters = "i:o:r:l:hx:";

bool isImageFormat(int format) {
  switch (format) {
    case kFormatPnm:
    case kFormatPgx:
    case kFormatBmp:
    case kFormatTif:
    case kFormatRaw:
    case kFormatTga:
      return true;
    default:
      return false;
  }
}

void refuseImageName(const char* name, Report& report) {
  report.printErr("Unknown output format image %s [only *.pnm, *.pgm, *.ppm, *.pgx, *.bmp, *.tif, *.raw or *.tga]!! \n",
                  name);
}

}  // namespace

int parseDecoderOptions(int argc, const char* const* argv, DecoderOptions& o, Report& report) {
  OptionScanner scan(argc, argv, report);
  for (int c; (c = scan.next(kDecoderLetters, kDecoderLongOptions, 2)) != OptionScanner::kEnd;) {
    const std::string& arg = scan.argument();
    switch (c) {
      case 'i': {
        const int format = formatFromExtension(arg.c_str());
        if (format != kFormatJ2k && format != kFormatJp2 && format != kFormatJpt) {
          report.printErr("!! Unrecognized format for infile : %s [accept only *.j2k, *.jp2, *.jpc or *.jpt] !!\n\n",
                          arg.c_str());
          return 1;
        }
        o.inputFormat = format;
        o.inputFile = arg;
        break;
      }
      case 'o': {
        const int format = formatFromExtension(arg.c_str());
        if (!isImageFormat(format)) {
          refuseImageName(arg.c_str(), report);
          return 1;
        }
        o.outputFormat = format;
        o.outputFile = arg;
        break;
      }
      case 'O': {
        const std::string name = "." + arg;
        if (!isImageFormat(formatFromExtension(name.c_str()))) {
          refuseImageName(name.c_str(), report);
          return 1;
        }
        o.folder.outputFormat = arg;
        o.folder.outputFormatSet = true;
        break;
      }
      case 'y':
        o.folder.imageDirectory = arg;
        o.folder.directorySet = true;
        break;
      case 'r': {
        int reduce = 0;
        if (TextCursor(arg.c_str()).readInt(reduce)) o.parameters.cp_reduce = static_cast<OPJ_UINT32>(reduce);
        break;
      }
      case 'l': {
        int layers = 0;
        if (TextCursor(arg.c_str()).readInt(layers)) o.parameters.cp_layer = static_cast<OPJ_UINT32>(layers);
        break;
      }
      case 'h':
        printDecoderHelp(report);
        return 1;
      default:
        report.printErr("WARNING -> this option is not valid \"-%c %s\"\n", c, arg.c_str());
        break;
    }
  }
  return 0;
}

}  // namespace zv::j2k
