// The decoder of the JPEG 2000 bridge without JNI: the options, the
// codestream from the Java object or an -i file, the size check right after
// the header, the decoding, the -o image file, and the samples for the Java
// object's output array, which the caller pins and hands to storeDecodedImage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/decoder_options.h"
#include "core/library_handles.h"
#include "core/memory_stream.h"
#include "core/report.h"

namespace zv::j2k {

// The int fields "skippedResolutions" and "forceSignedOrUnsigned" as read.
struct DecoderFields {
  int skippedResolutions = 0;
  int forceSignedOrUnsigned = -1;
};

// The Java object's output arrays: "image8", "image16" and "image24".
enum class TargetArray { kNone, kImage8, kImage16, kImage24 };

const char* targetName(TargetArray target);

// The lengths of the output arrays as the call found them (0 for null).
struct OutputLengths {
  size_t image8 = 0;
  size_t image16 = 0;
  size_t image24 = 0;
  size_t of(TargetArray target) const;
};

// The options of one decoder call, parsed. `status` is -1 when they were
// refused or help was asked for (the call's result), else 0.
struct DecoderPlan {
  int status = 0;
  DecoderOptions options;
  int reduce = 0;  // "skippedResolutions", low 16 bits, signed
  int mode = -1;   // "forceSignedOrUnsigned", low 16 bits, signed
  // Whether the codestream comes from "compressedStream" (else from -i).
  bool readsCompressedStream() const { return options.inputFile.empty(); }
};

// argv[0] is the program name, argv[1..] the options.
DecoderPlan planDecoding(int argc, const char* const* argv, const DecoderFields& fields, Report& report);

// What one decoding gives: the image, the output array it goes to and how
// many elements of it are written. No image when the decoding failed or was
// refused (the call's result is still 1, the reason has been reported).
struct DecodeResult {
  ImagePtr image;
  TargetArray target = TargetArray::kNone;
  size_t count = 0;
  bool isSigned = false;
};

// The image a codestream header declares: what the size check needs.
struct DeclaredImage {
  struct Component {
    uint32_t dx = 1, dy = 1;  // subsampling
  };
  uint64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // on the reference grid
  std::vector<Component> components;
  uint32_t precision0 = 0;   // bits of component 0
  uint64_t tiles = 0;        // 0 when not known
  uint64_t streamBytes = 0;  // of the codestream the size was read from; 0 when not known
};

// As the library's header image gives it (tiles not known).
DeclaredImage declaredImage(const opj_image_t& header);

// From the SIZ segment that follows SOC, in a raw codestream or a JP2 file's
// codestream box, before the library reads anything. Empty when it was read;
// else why not: a stream whose size cannot be read there is not decoded.
std::string readDeclaredImage(const uint8_t* bytes, size_t size, DeclaredImage& image);

// The output array an image goes to: image24 for three components, else
// image16 when component 0 has more than 8 bits, else image8.
TargetArray targetOf(const DeclaredImage& image);

// Samples of component k at reduction `reduce`, sized as the library sizes
// its decoded image (64-bit: no header can wrap it).
uint64_t componentSamples(const DeclaredImage& image, size_t k, int reduce);

// The limits a header must keep, checked before the library decodes (and
// allocates for) anything:
// - every component, at the requested reduction, fits the output array;
// - all components together hold at most kComponentsPerOutput times the
//   array (gray, colour, colour with alpha);
// - the tiles times the components, for each of which the library keeps its
//   coding parameters (about 1 KB, and 5 KB a tile) at every reduction, are
//   at most kMinTileComponents or one per kSamplesPerTileComponent decoded
//   samples; or, when the stream is long enough to hold kBytesPerTile (its
//   SOT and SOD markers) for every tile, one per kSamplesPerTileComponent
//   samples of the whole image (a reduced decode of a real stream of many
//   tiles allocates for them as the whole decode does).
constexpr uint64_t kComponentsPerOutput = 4;
constexpr uint64_t kMinTileComponents = 4096;
constexpr uint64_t kSamplesPerTileComponent = 16;
constexpr uint64_t kBytesPerTile = 14;

// Empty when the image keeps the limits; else why not.
std::string checkImageSize(const DeclaredImage& image, int reduce, const OutputLengths& lengths);

// Decodes the codestream `bytes` (the pinned "compressedStream", or null for
// an -i file) for the plan: reads the header, refuses an image that does not
// fit its output array, decodes, writes the -o file.
DecodeResult decodeImage(DecoderPlan& plan, const uint8_t* bytes, size_t size, const OutputLengths& lengths,
                         Report& report);

// Writes the result's samples into its output array, pinned by the caller,
// of `length` elements (at least result.count); prints the transfer texts.
void storeDecodedImage(const DecodeResult& result, void* array, size_t length, Report& report);

// The library's decompressor over a codestream in memory, from its header
// to the decoded image. Each step returns null after the library said why.
class CodestreamDecoder {
 public:
  // format 0 J2K, 1 JP2; bytes must outlive the decoder.
  CodestreamDecoder(const uint8_t* bytes, size_t size, int format, opj_dparameters_t& parameters, Report& report);
  CodestreamDecoder(const CodestreamDecoder&) = delete;
  CodestreamDecoder& operator=(const CodestreamDecoder&) = delete;
  const opj_image_t* header() const { return image_.get(); }
  ImagePtr decode();

 private:
  InputView view_;
  CodecPtr codec_;
  StreamPtr stream_;
  ImagePtr image_;
};

// Decodes a whole codestream without any size check (tests and tools over
// streams of known size).
ImagePtr decodeCodestream(const uint8_t* bytes, size_t size, int format, opj_dparameters_t& parameters, Report& report);

}  // namespace zv::j2k
