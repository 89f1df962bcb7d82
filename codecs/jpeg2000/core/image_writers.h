// The decoded image as BMP, PGX or PNM files. Each format is first laid out
// in memory (one or more named files), then written; the writers print their
// progress and errors and return 0 on success, 1 on failure.
#pragma once

#include <openjpeg.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/report.h"

namespace zv::j2k {

struct ImageFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

// A sample reduced to 8 bits: shifted down to 8 significant bits with
// rounding (capped at 255) when the precision is above 8, offset by half
// the range first when the component is signed.
uint8_t sampleToByte(int sample, int precision, bool isSigned);

// Layouts. An empty result means the name or image cannot be written (the
// reason has been printed).
std::vector<ImageFile> layOutBmp(const opj_image_t& image, const std::string& name, Report& report);
std::vector<ImageFile> layOutPgx(const opj_image_t& image, const std::string& name, Report& report);
std::vector<ImageFile> layOutPnm(const opj_image_t& image, const std::string& name, Report& report);

int writeBmpImage(const opj_image_t& image, const std::string& name, Report& report);
int writePgxImage(const opj_image_t& image, const std::string& name, Report& report);
int writePnmImage(const opj_image_t& image, const std::string& name, Report& report);

}  // namespace zv::j2k
