#include "core/encoder_options.h"

#include <algorithm>
#include <cstring>

#include "core/format_names.h"
#include "core/option_scanner.h"
#include "core/text_scan.h"

namespace zv::j2k {

EncoderOptions::EncoderOptions() {
  std::memset(&parameters, 0, sizeof parameters);
  opj_set_default_encoder_parameters(&parameters);
}

void EncoderOptions::bindToParameters() {
  parameters.cp_comment = hasComment ? comment.data() : nullptr;
  parameters.cp_matrice = nullptr;
  if (!fixedAllocation || fixedMatrix.empty()) return;
  // The library reads layers x resolutions x 3 cells: keep each layer's
  // first cells when the number of resolutions went down since parsing.
  const int r = parameters.numresolution;
  if (r < fixedMatrixResolutions && r > 0) {
    const int layers = static_cast<int>(fixedMatrix.size()) / (3 * fixedMatrixResolutions);
    std::vector<int> cut;
    for (int l = 0; l < layers; ++l) {
      const auto row = fixedMatrix.begin() + l * 3 * fixedMatrixResolutions;
      cut.insert(cut.end(), row, row + 3 * r);
    }
    fixedMatrix.swap(cut);
    fixedMatrixResolutions = r;
  }
  if (r == fixedMatrixResolutions) parameters.cp_matrice = fixedMatrix.data();
}

bool readFixedMatrix(const char* text, int resolutions, int& layers, std::vector<int>& matrix) {
  // The text is read by character positions: each value is read where the
  // position stands, and the position then moves on by the width the layout
  // assumes (one more character for each value above 9).
  const char* at = text;
  auto skip = [&at](int n) {
    while (n-- > 0 && *at) ++at;
  };
  auto readAt = [&at](int count, int* cells) {
    TextCursor c(at);
    for (int k = 0; k < count; ++k) {
      if (k > 0 && !c.readChar(',')) return;
      if (!c.readInt(cells[k])) return;
    }
  };

  layers = 0;
  readAt(1, &layers);
  if (layers < 1 || layers > kMaxLayers || resolutions < 1) return false;
  skip(1);
  if (layers > 9) skip(1);
  skip(2);
  const int width = 3 * resolutions;
  matrix.assign(static_cast<size_t>(layers) * static_cast<size_t>(width), 0);
  for (int i = 0; i < layers; ++i) {
    int* cell = &matrix[static_cast<size_t>(i) * static_cast<size_t>(width)];
    readAt(1, cell);
    skip(2);
    if (cell[0] > 9) skip(1);
    for (int j = 1; j < resolutions; ++j) {
      cell += 3;
      readAt(3, cell);
      skip(6);
      for (int k = 0; k < 3; ++k) {
        if (cell[k] > 9) skip(1);
      }
    }
    if (i < layers - 1) skip(1);
  }
  return true;
}

namespace {

const LongOption kEncoderLongOptions[] = {
    {"cinema2K", LongOption::kRequired, 'w'}, {"cinema4K", LongOption::kNone, 'y'},
    {"ImgDir", LongOption::kRequired, 'z'},   {"TP", LongOption::kRequired, 'v'},
    {"SOP", LongOption::kNone, 'S'},          {"EPH", LongOption::kNone, 'E'},
    {"OutFor", LongOption::kRequired, 'O'},   {"POC", LongOption::kRequired, 'P'},
    {"ROI", LongOption::kRequired, 'R'},
};
constexpr const char* kEncoderLetters = "i:o:hr:q:n:b:c:t:p:s:SEM:x:R:d:T:If:P:C:F:";

// "%d,%d": true when both were read.
bool readPair(const std::string& text, int& a, int& b) {
  TextCursor c(text.c_str());
  return c.readInt(a) && c.readChar(',') && c.readInt(b);
}

// Appends the numbers of an "a,b,c" list (each read as a float, the list
// ending at the first item that is not one) to the layer values; false
// when they would pass kMaxLayers.
bool appendLayerValues(const std::string& text, float* values, int& layers) {
  TextCursor c(text.c_str());
  float v = 0;
  while (c.readFloat(v)) {
    if (layers >= kMaxLayers) return false;
    values[layers++] = v;
    if (!c.skipPast(',')) break;
  }
  return true;
}

// -c [w,h],[w,h],...: one "[%d,%d]%c" read per pair, keeping what parsed;
// every pair read counts, also one that did not parse. The list goes on,
// two characters after the pair's "]", while the character after it is ",".
bool readPrecincts(const std::string& text, opj_cparameters_t& p, Report& report) {
  TextCursor c(text.c_str());
  int pairs = 0;
  for (;;) {
    if (pairs >= kMaxPrecinctPairs) {
      report.printErr("parseEncoderOptions(): at most %d precinct sizes (-c)\n", kMaxPrecinctPairs);
      return false;
    }
    TextCursor pair = c;
    char after = 0;
    const bool whole = pair.readChar('[') && pair.readInt(p.prcw_init[pairs]) && pair.readChar(',') &&
                       pair.readInt(p.prch_init[pairs]) && pair.readChar(']') && pair.readAnyChar(after);
    ++pairs;
    if (!whole || after != ',') break;
    c.skipPast(']');
    c.skip(1);
  }
  p.csty |= 0x01;
  p.res_spec = pairs;
  return true;
}

// -POC T<tile>=<res0>,<comp0>,<layer1>,<res1>,<comp1>,<order>/...
bool readProgressionChanges(const std::string& text, opj_cparameters_t& p, Report& report) {
  TextCursor group(text.c_str());
  OPJ_UINT32 count = 0;
  for (;;) {
    int v[6] = {};
    std::string order;
    TextCursor c = group;
    if (!(c.readChar('T') && c.readInt(v[0]) && c.readChar('=') && c.readInt(v[1]) && c.readChar(',') &&
          c.readInt(v[2]) && c.readChar(',') && c.readInt(v[3]) && c.readChar(',') && c.readInt(v[4]) &&
          c.readChar(',') && c.readInt(v[5]) && c.readChar(',') && c.readWord(order, 4)))
      break;
    if (count >= kMaxProgressionChanges) {
      report.printErr("parseEncoderOptions(): at most %d progression changes (-POC)\n", kMaxProgressionChanges);
      return false;
    }
    if (std::any_of(v, v + 6, [](int x) { return x < 0; })) {
      report.printErr("parseEncoderOptions(): -POC values must not be negative\n");
      return false;
    }
    opj_poc_t& poc = p.POC[count++];
    poc.tile = static_cast<OPJ_UINT32>(v[0]);
    poc.resno0 = static_cast<OPJ_UINT32>(v[1]);
    poc.compno0 = static_cast<OPJ_UINT32>(v[2]);
    poc.layno1 = static_cast<OPJ_UINT32>(v[3]);
    poc.resno1 = static_cast<OPJ_UINT32>(v[4]);
    poc.compno1 = static_cast<OPJ_UINT32>(v[5]);
    std::memset(poc.progorder, 0, sizeof poc.progorder);
    std::memcpy(poc.progorder, order.data(), order.size());
    poc.prg1 = static_cast<OPJ_PROG_ORDER>(progressionFromName(poc.progorder));
    if (!group.skipPast('/')) break;
  }
  p.numpocs = count;
  return true;
}

// Two changes of one tile whose resolution and component ranges meet below
// both last layers make the library write some packets twice.
bool progressionChangesOverlap(const opj_cparameters_t& p, OPJ_UINT32& first, OPJ_UINT32& second) {
  for (OPJ_UINT32 i = 0; i < p.numpocs; ++i) {
    for (OPJ_UINT32 j = i + 1; j < p.numpocs; ++j) {
      const opj_poc_t& a = p.POC[i];
      const opj_poc_t& b = p.POC[j];
      const bool meet = a.tile == b.tile && std::max(a.resno0, b.resno0) < std::min(a.resno1, b.resno1) &&
                        std::max(a.compno0, b.compno0) < std::min(a.compno1, b.compno1) &&
                        std::min(a.layno1, b.layno1) > 0;
      if (meet) {
        first = i + 1;
        second = j + 1;
        return true;
      }
    }
  }
  return false;
}

int refuse(Report& report) {
  report.printErr("ERROR -> Command line not valid\n");
  return 1;
}

}  // namespace

int parseEncoderOptions(int argc, const char* const* argv, EncoderOptions& o, Report& report) {
  opj_cparameters_t& p = o.parameters;
  OptionScanner scan(argc, argv, report);
  bool rates = false, qualities = false, tooManyLayers = false;
  const int entries = static_cast<int>(sizeof kEncoderLongOptions / sizeof kEncoderLongOptions[0]);

  for (int c; (c = scan.next(kEncoderLetters, kEncoderLongOptions, entries)) != OptionScanner::kEnd;) {
    const std::string& arg = scan.argument();
    switch (c) {
      case 'o': {
        const int format = formatFromExtension(arg.c_str());
        if (format != kFormatJ2k && format != kFormatJp2) {
          report.printErr("Unknown output format image %s [only *.j2k, *.j2c or *.jp2]!! \n", arg.c_str());
          return 1;
        }
        o.codestreamFormat = format;
        o.outputFile = arg;
        break;
      }
      case 'O': {
        const int format = formatFromExtension(("." + arg).c_str());
        if (format != kFormatJ2k && format != kFormatJp2) {
          report.printErr("Unknown output format image [only j2k, j2c, jp2]!! \n");
          return 1;
        }
        o.codestreamFormat = format;
        o.folder.outputFormat = arg;
        o.folder.outputFormatSet = true;
        break;
      }
      case 'z':
        o.folder.imageDirectory = arg;
        o.folder.directorySet = true;
        break;
      case 'r':
        rates = true;
        if (!appendLayerValues(arg, p.tcp_rates, p.tcp_numlayers)) tooManyLayers = true;
        p.cp_disto_alloc = 1;
        break;
      case 'q':
        qualities = true;
        if (!appendLayerValues(arg, p.tcp_distoratio, p.tcp_numlayers)) tooManyLayers = true;
        p.cp_fixed_quality = 1;
        break;
      case 'f':
        // Read once the options are all known: -r and -q exclude it first.
        o.fixedAllocation = true;
        o.fixedAllocationText = arg;
        p.cp_fixed_alloc = 1;
        break;
      case 'n': {
        TextCursor t(arg.c_str());
        t.readInt(p.numresolution);
        o.resolutionsGiven = true;
        break;
      }
      case 'b': {
        int w = 0, h = 0;
        readPair(arg, w, h);
        if (static_cast<long long>(w) * h > 4096 || w > 1024 || w < 4 || h > 1024 || h < 4) {
          report.printErr(
              "!! Size of code_block error (option -b) !!\n\nRestriction :\n    * width*height<=4096\n    * "
              "4<=width,height<= 1024\n\n");
          return 1;
        }
        p.cblockw_init = w;
        p.cblockh_init = h;
        break;
      }
      case 'c':
        if (!readPrecincts(arg, p, report)) return 1;
        break;
      case 't': {
        int w = 0, h = 0;
        if (!readPair(arg, w, h) || w < 1 || h < 1) {
          report.printErr("parseEncoderOptions(): -t needs a tile width and height of at least 1 [-t w,h]\n");
          return 1;
        }
        p.cp_tdx = w;
        p.cp_tdy = h;
        p.tile_size_on = OPJ_TRUE;
        break;
      }
      case 'p': {
        const int order = progressionFromName(arg.c_str());
        if (order < 0) {
          report.printErr("Unrecognized progression order [LRCP, RLCP, RPCL, PCRL, CPRL] !!\n");
          return 1;
        }
        p.prog_order = static_cast<OPJ_PROG_ORDER>(order);
        break;
      }
      case 's': {
        int dx = 0, dy = 0;
        if (!readPair(arg, dx, dy) || dx < 1 || dx > 255 || dy < 1 || dy > 255) {
          report.printErr("'-s' sub-sampling argument error !  [-s dx,dy]\n");
          return 1;
        }
        p.subsampling_dx = dx;
        p.subsampling_dy = dy;
        break;
      }
      case 'S':
        p.csty |= 0x02;
        break;
      case 'E':
        p.csty |= 0x04;
        break;
      case 'M': {
        int bits = 0;
        TextCursor t(arg.c_str());
        if (t.readInt(bits)) p.mode |= bits & 0x3f;
        break;
      }
      case 'x':
        o.indexFile = arg;
        break;
      case 'R': {
        int component = 0, shift = 0;
        TextCursor t(arg.c_str());
        if (!(t.readChar('c') && t.readChar('=') && t.readInt(component) && t.readChar(',') && t.readChar('U') &&
              t.readChar('=') && t.readInt(shift)) ||
            component < 0) {
          report.printErr("ROI error !! [-ROI c='compno',U='shift']\n");
          return 1;
        }
        p.roi_compno = component;
        p.roi_shift = shift;
        break;
      }
      case 'd': {
        int x0 = 0, y0 = 0;
        if (!readPair(arg, x0, y0) || x0 < 0 || y0 < 0) {
          report.printErr("-d 'coordonnate of the reference grid' argument error !! [-d x0,y0]\n");
          return 1;
        }
        p.image_offset_x0 = x0;
        p.image_offset_y0 = y0;
        break;
      }
      case 'T': {
        int x0 = 0, y0 = 0;
        if (!readPair(arg, x0, y0) || x0 < 0 || y0 < 0) {
          report.printErr("-T 'tile offset' argument error !! [-T X0,Y0]");
          return 1;
        }
        p.cp_tx0 = x0;
        p.cp_ty0 = y0;
        break;
      }
      case 'I':
        p.irreversible = 1;
        break;
      case 'P':
        if (!readProgressionChanges(arg, p, report)) return 1;
        break;
      case 'C':
        o.hasComment = true;
        o.comment = arg;
        break;
      case 'v':
        p.tp_on = 1;
        p.tp_flag = arg.empty() ? '\0' : arg[0];
        break;
      case 'w': {
        int fps = 0;
        TextCursor t(arg.c_str());
        t.readInt(fps);
        if (fps == 24) {
          o.cinemaMode = kCinema2k24;
        } else if (fps == 48) {
          o.cinemaMode = kCinema2k48;
        } else {
          report.printErr("Incorrect value!! must be 24 or 48\n");
          return 1;
        }
        report.printOut("CINEMA 2K compliant codestream\n");
        o.profile = 3;
        break;
      }
      case 'y':
        o.cinemaMode = kCinema4k24;
        report.printOut("CINEMA 4K compliant codestream\n");
        o.profile = 4;
        break;
      case 'h':
        printEncoderHelp(report);
        return 1;
      default:
        return refuse(report);
    }
  }

  const bool together = int(rates) + int(qualities) + int(o.fixedAllocation) >= 2;
  int fixedLayers = 0;
  bool fixedCount = false;
  if (o.fixedAllocation && !together) {
    std::vector<int> first;
    fixedCount =
        readFixedMatrix(o.fixedAllocationText.c_str(), 1, fixedLayers, first) && fixedLayers <= kMaxFixedLayers;
    if (fixedCount) {
      p.tcp_numlayers = fixedLayers;
      for (int i = 0; i < fixedLayers; ++i) p.tcp_rates[i] = 1;
    }
  }
  if (o.cinemaMode != kCinemaOff && p.tcp_numlayers > 1) {
    o.profile = 0;
    report.printOut(
        "Warning: DC profiles do not allow more than one quality layer. The codestream created will not be "
        "compliant with the DC profile\n");
  }
  if (together) {
    report.printErr("Error: options -r -q and -f cannot be used together !!\n");
    return 1;
  }
  if (tooManyLayers) {
    report.printErr("parseEncoderOptions(): at most %d quality layers in all (-r, -q, -f)\n", kMaxLayers);
    return 1;
  }
  if (o.fixedAllocation && !fixedCount) {
    report.printErr("parseEncoderOptions(): -f needs a layer count from 1 to %d\n", kMaxFixedLayers);
    return 1;
  }
  // The -f matrix is read once the number of resolutions is final.
  if (o.fixedAllocation) {
    if (p.numresolution < 1 || p.numresolution > kMaxFixedResolutions) {
      report.printErr("parseEncoderOptions(): -f needs a number of resolutions from 1 to %d\n", kMaxFixedResolutions);
      return 1;
    }
    int layers = 0;
    readFixedMatrix(o.fixedAllocationText.c_str(), p.numresolution, layers, o.fixedMatrix);
    o.fixedMatrixResolutions = p.numresolution;
    const size_t width = 3 * static_cast<size_t>(p.numresolution);
    for (size_t k = 0; k < o.fixedMatrix.size(); ++k) {
      // The values are bit planes on a 16-bit scale; the library reads past
      // its coding passes for larger ones, or for values that decrease.
      if (o.fixedMatrix[k] < 0 || o.fixedMatrix[k] > 16 ||
          (k >= width && o.fixedMatrix[k] < o.fixedMatrix[k - width])) {
        report.printErr(
            "parseEncoderOptions(): the -f values must be from 0 to 16 and must not decrease from one layer to the "
            "next\n");
        return 1;
      }
    }
  }

  if (p.tcp_numlayers == 0) {
    p.tcp_rates[0] = 0;
    p.tcp_numlayers = 1;
    p.cp_disto_alloc = 1;
  }
  if (p.cp_tx0 > p.image_offset_x0 || p.cp_ty0 > p.image_offset_y0) {
    report.printErr("Error: Tile offset dimension is unnappropriate --> TX0(%d)<=IMG_X0(%d) TYO(%d)<=IMG_Y0(%d) \n",
                    p.cp_tx0, p.image_offset_x0, p.cp_ty0, p.image_offset_y0);
    return 1;
  }
  for (OPJ_UINT32 i = 0; i < p.numpocs; ++i) {
    if (static_cast<int>(p.POC[i].prg1) == -1) {
      report.printErr("Unrecognized progression order in option -P (POC n %d) [LRCP, RLCP, RPCL, PCRL, CPRL] !!\n",
                      static_cast<int>(i) + 1);
    }
  }
  OPJ_UINT32 first = 0, second = 0;
  if (progressionChangesOverlap(p, first, second)) {
    report.logError(formatText(
        "parseEncoderOptions(): -POC changes %u and %u cover the same packets of tile %u; the library would write "
        "them twice\n",
        first, second, p.POC[first - 1].tile));
    return 1;
  }
  return 0;
}

}  // namespace zv::j2k
