// Settings OpenJPEG 2.5.0 cannot encode safely, checked on the final
// parameters and the image before the library sees them: the library would
// stop the process, write past its own buffers, lose samples of a lossless
// encode or write a stream no decoder reads. Everything else reaches the
// library as given.
#pragma once

#include <openjpeg.h>

#include <string>

namespace zv::j2k {

// The precinct size exponents the library derives from -c for resolution r
// (0 the lowest): the sizes are given from the highest resolution down, and
// below the last one given each is half the one above, at least 2.
struct PrecinctExponents {
  int x;
  int y;
};
PrecinctExponents precinctExponents(const opj_cparameters_t& parameters, int resolution);

// The fewest samples of any code-block of the image as the library will cut
// it (tiles, resolutions, sub-bands, precincts, code-blocks); 0 when no
// tile holds a sample of some component.
long long smallestCodeBlock(const opj_cparameters_t& parameters, const opj_image_t& image);

// Why the library cannot encode the image with these parameters, as a
// logError text ("runEncoder(): ...\n"); empty when it can.
std::string encodingLimitBreach(const opj_cparameters_t& parameters, const opj_image_t& image);

}  // namespace zv::j2k
