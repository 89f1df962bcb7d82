// The encoder's options: parsing an argument vector into the library's
// encoder parameters and the bridge's own settings, the checks after the
// last option, the help text, and the fixed layer allocation matrix (-f).
#pragma once

#include <openjpeg.h>

#include <string>
#include <vector>

#include "core/report.h"

namespace zv::j2k {

// Settings of the image folder kind that the options carry; the bridge keeps
// them and acts on none.
struct ImageFolderOptions {
  std::string imageDirectory;  // -ImgDir
  std::string outputFormat;    // -OutFor
  bool directorySet = false;
  bool outputFormatSet = false;
};

enum CinemaMode { kCinemaOff = 0, kCinema2k24 = 1, kCinema2k48 = 2, kCinema4k24 = 3 };

constexpr int kMaxLayers = 100;
constexpr int kMaxPrecinctPairs = OPJ_J2K_MAXRLVLS;  // 33
constexpr int kMaxProgressionChanges = 32;
// The library's fixed layer allocation (-f) holds at most 10 layers of 10
// resolutions; beyond that it writes past its own arrays.
constexpr int kMaxFixedLayers = 10;
constexpr int kMaxFixedResolutions = 10;

struct EncoderOptions {
  EncoderOptions();  // the library's default encoder parameters

  opj_cparameters_t parameters;
  ImageFolderOptions folder;
  int codestreamFormat = 0;  // 0 J2K, 1 JP2 (from -o or -OutFor)
  std::string outputFile;    // -o: the codestream is also written there
  std::string indexFile;     // -x: the text index
  bool hasComment = false;   // -C
  std::string comment;
  bool resolutionsGiven = false;  // -n
  int cinemaMode = kCinemaOff;
  int profile = 0;                    // capabilities: 3 Digital Cinema 2K, 4 Digital Cinema 4K, 0 standard
  std::vector<float> requestedRates;  // -r as parsed, per layer, kept when a Digital Cinema mode is applied

  // -f: the layer allocation matrix, 3 cells per resolution per layer, sized
  // by the number of resolutions once all options are parsed.
  bool fixedAllocation = false;
  std::string fixedAllocationText;
  int fixedMatrixResolutions = 0;
  std::vector<int> fixedMatrix;

  // Points the library parameters at the comment and the -f matrix (cut to
  // the current number of resolutions). Call right before handing them over;
  // the pointers stay valid while this object is unchanged.
  void bindToParameters();
};

// Parses argv[1..argc-1]; 0 when accepted, 1 when refused or help was asked
// for (after printing why, or the help).
int parseEncoderOptions(int argc, const char* const* argv, EncoderOptions& options, Report& report);

void printEncoderHelp(Report& report);

// Reads a -f text into a matrix of layers x 3 x resolutions cells (the layer
// count is the text's first integer); false when the layer count is outside
// 1..100. Never reads past the end of the text; cells it cannot read are 0.
bool readFixedMatrix(const char* text, int resolutions, int& layers, std::vector<int>& matrix);

}  // namespace zv::j2k
