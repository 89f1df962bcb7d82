// The encoder's check of what it wrote. The library loses samples of a
// lossless encode, or writes a stream that no decoder reads, in corners of
// its settings that no rule foretells reliably (tile-parts, progression
// changes, sub-sampling, regions of interest, tiles that shrink to nothing
// at some resolution). A stream written with such settings is decoded before
// it is returned, and a lossless one compared sample by sample with the
// image it was made from.
#pragma once

#include <openjpeg.h>

#include <string>

namespace zv::j2k {

// Whether the parameters ask for every sample back: the reversible filter
// with a last layer of all coding passes (rate 1 or 0 under rate allocation,
// quality 0 under fixed quality; the -f matrix is taken as lossy).
bool encodesLosslessly(const opj_cparameters_t& parameters);

// Whether a stream written with these parameters is decoded before it is
// returned. Generous by design: tile-parts, progression changes,
// sub-sampling, a region of interest, a tile-component with a resolution
// that is empty in either direction, or a stream without an index (whose
// packet headers were not all read).
bool decodeBeforeReturning(const opj_cparameters_t& parameters, const opj_image_t& image, bool indexed);

// Compares the decoded image with the one given to the encoder (geometry
// taken from `given` and the parameters). Empty when every sample of every
// component is back; else the logError text naming the first tile (in
// codestream order) and component that differ.
std::string lostSamples(const opj_image_t& decoded, const opj_image_t& given, const opj_cparameters_t& parameters);

}  // namespace zv::j2k
