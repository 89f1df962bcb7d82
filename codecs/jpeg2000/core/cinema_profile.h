// The Digital Cinema settings of the encoder: the base settings applied once
// a mode is chosen, and the adjustments to the image being encoded.
#pragma once

#include <openjpeg.h>

#include "core/encoder_options.h"
#include "core/report.h"

namespace zv::j2k {

// Copies the layer rates as parsed into the requested rates and applies
// the mode's base settings (tiling, tile parts, code-blocks, progression,
// sub-sampling, wavelet). Does nothing without a mode.
void applyCinemaBaseSettings(EncoderOptions& options);

// Adjusts the resolutions, the progression changes (4K), the layer rates and
// the size limits to the image; may drop the profile to 0 when the image
// size does not match the mode.
void applyCinemaProfile(EncoderOptions& options, const opj_image_t& image, Report& report);

// The capabilities (Rsiz) handed to the library for the options.
OPJ_UINT16 cinemaCapabilities(const EncoderOptions& options);

}  // namespace zv::j2k
