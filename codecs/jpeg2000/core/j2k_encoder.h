// The encoder of the JPEG 2000 bridge without JNI: the options, the library
// image made from the Java object's pixels, the encoding into memory, the
// index, the output file, and what goes back to the Java object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/compressed_index.h"
#include "core/encoder_options.h"
#include "core/library_handles.h"
#include "core/report.h"

namespace zv::j2k {

// The pixel fields of the Java object; an array is null with length 0 when
// the field holds none.
struct JavaPixels {
  int width = 0;
  int height = 0;
  int depth = 0;
  const uint8_t* image8 = nullptr;
  size_t image8Length = 0;
  const uint16_t* image16 = nullptr;
  size_t image16Length = 0;
  const uint32_t* image24 = nullptr;
  size_t image24Length = 0;
};

// The Java object's side of one encoding.
class EncoderPeer {
 public:
  virtual ~EncoderPeer() = default;
  // Runs build over the pixels, which are held only for that call. Returns
  // build's image, or null when the pixels could not be had.
  virtual ImagePtr withPixels(const std::function<ImagePtr(const JavaPixels&)>& build) = 0;
  // Stores the packed index (a new array of its size + 1 bytes).
  virtual void storeIndex(const std::vector<uint8_t>& packed) = 0;
  // Copies the codestream into "compressedStream"; false (after saying why
  // through logError) when the array cannot hold all of it.
  virtual bool storeCodestream(const std::vector<uint8_t>& codestream) = 0;
};

// One encoder call: argv[0] is the program name, argv[1..] the options.
// Returns the codestream length, or -1.
long long runEncoder(int argc, const char* const* argv, EncoderPeer& peer, Report& report);

// The library image of the Java pixels (gray for depth 16 or less, else
// three colour components); null when the library cannot make it or the
// geometry does not fit the reference grid.
ImagePtr javaImageToJ2KImage(const EncoderOptions& options, const JavaPixels& pixels);

// The number of resolutions the image's tiles allow.
int allowedResolutions(const opj_cparameters_t& parameters, const opj_image_t& image);

}  // namespace zv::j2k
