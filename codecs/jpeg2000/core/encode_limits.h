// Settings OpenJPEG 2.5.0 cannot survive, checked on the final parameters
// and the image before the library sees them: the library would stop the
// process or write or read past its own buffers. Everything else reaches
// the library as given; where it may lose samples or write a stream no
// decoder reads, the check after encoding (encode_check.h) finds it.
#pragma once

#include <openjpeg.h>

#include <string>
#include <vector>

#include "packet_header.h"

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

// Every coding pass terminated (-M 4): the most bytes the library writes for
// a code-block of `samples` samples coded in `passes` passes, and the buffer
// it codes the block into.
long long terminatedBlockBytes(int mode, long long passes, long long samples);
long long terminatedBlockBuffer(long long samples);

// Whether, with every pass terminated, some code-block of the image could
// take more than its buffer: the most bit planes its samples allow, in the
// smallest block.
bool terminatedPassesMayOverflow(const opj_cparameters_t& parameters, const opj_image_t& image);

// The logError text when one of the code-blocks, as the library codes the
// image (its passes counted with termination off), would take more than its
// buffer with every pass terminated; empty when none would.
std::string terminatedPassOverflow(const opj_cparameters_t& parameters, const std::vector<BlockContribution>& blocks);

}  // namespace zv::j2k
