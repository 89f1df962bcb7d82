// The encoder of the JPEG 2000 bridge without JNI: the options, the library
// image made from the Java object's pixels, the encoding into memory, the
// index, the output file, and the values that go back to the Java object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/compressed_index.h"
#include "core/encoder_options.h"
#include "core/library_handles.h"
#include "core/memory_stream.h"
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

// The encoder's settings for one call: the parsed options with the Digital
// Cinema base settings and the default comment applied. ok is false when
// the options were refused or help was asked for (the call then gives -1).
struct EncodePlan {
  bool ok = false;
  EncoderOptions options;
};

// What one encoding gives back. The Java side takes the codestream into
// "compressedStream" and, only once that succeeded, the index into
// "compressedIndex".
struct EncodeResult {
  bool ok = false;                   // false: the call gives -1, nothing is stored
  std::vector<uint8_t> codestream;   // the whole stream, as the -o file holds it
  bool indexed = false;              // false: "compressedIndex" is left as it was
  std::vector<uint8_t> index;        // the packed index, without the closing 0 of the Java array
  bool retriedWithoutIndex = false;  // the stream fits the output budget only without packet lengths
};

// Parses argv[1..argc-1] (argv[0] is the program name).
EncodePlan planEncoding(int argc, const char* const* argv, Report& report);

// Encodes the pixels with the plan (which it adjusts to the image), writes
// the -o and -x files. The pixels are only read.
EncodeResult encodeImage(EncodePlan& plan, const JavaPixels& pixels, Report& report);

// The first steps of encodeImage: the image of the pixels, and the plan's
// parameters adjusted to it as the library gets them (colour transform,
// Digital Cinema profile, resolutions the image allows, precinct sizes).
// Null after "Unable to load image" when there is no image.
ImagePtr prepareEncoding(EncodePlan& plan, const JavaPixels& pixels, Report& report);

// The library's encoding of the image with the options into `out`, with
// packet-length segments when `indexed`; false when the library refused or
// failed. The library may transform the image's samples in place.
bool encodeWithLibrary(EncoderOptions& options, opj_image_t& image, OutputBuffer& out, Report& report, bool indexed);

// The library image of the Java pixels (gray for depth 16 or less, else
// three colour components); null when the library cannot make it or the
// geometry does not fit the reference grid.
ImagePtr javaImageToJ2KImage(const EncoderOptions& options, const JavaPixels& pixels);

// The number of resolutions the image's tiles allow.
int allowedResolutions(const opj_cparameters_t& parameters, const opj_image_t& image);

}  // namespace zv::j2k
