// The decoder of the JPEG 2000 bridge without JNI: the options, the
// codestream from the Java object or an -i file, the decoding, the -o image
// file, and the transfer into the Java object's output arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/decoder_options.h"
#include "core/library_handles.h"
#include "core/report.h"

namespace zv::j2k {

// The Java object's side of one decoding. Each with* call holds the array's
// elements for the duration of use and returns false, without calling it,
// when the array is null or its elements could not be had.
class DecoderPeer {
 public:
  virtual ~DecoderPeer() = default;
  virtual bool withCompressedStream(const std::function<void(const uint8_t*, size_t)>& use) = 0;
  virtual bool withImage8(const std::function<void(int8_t*, size_t)>& use) = 0;
  virtual bool withImage16(const std::function<void(int16_t*, size_t)>& use) = 0;
  virtual bool withImage24(const std::function<void(int32_t*, size_t)>& use) = 0;
};

// The int fields "skippedResolutions" and "forceSignedOrUnsigned" as read.
struct DecoderFields {
  int skippedResolutions = 0;
  int forceSignedOrUnsigned = -1;
};

// One decoder call: argv[0] is the program name, argv[1..] the options.
// Returns -1 when the options were refused or help was asked for, else 1.
int runDecoder(int argc, const char* const* argv, const DecoderFields& fields, DecoderPeer& peer, Report& report);

// Decodes a codestream (format 0 J2K, 1 JP2); null after the library said why.
ImagePtr decodeCodestream(const uint8_t* bytes, size_t size, int format, opj_dparameters_t& parameters,
                          Report& report);

}  // namespace zv::j2k
