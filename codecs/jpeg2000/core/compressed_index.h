// The codestream index of one encoding: the packed index stored into the
// Java field "compressedIndex", and the text index file of -x.
//
// This is the one place where the index is made: the encoder writes PLT
// segments, the index is read from them and from the packet headers, and the
// segments are removed again, so the codestream is the one a plain encode
// gives. A stream without PLT (one that fits the library's output budget
// only without them) is indexed from its packet headers alone.
#pragma once

#include <openjpeg.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codestream_info.h"
#include "core/report.h"

namespace zv::j2k {

struct IndexedEncoding {
  const opj_cparameters_t& parameters;  // as handed to the library
  const opj_image_t& image;             // geometry only: the samples may be transformed
  bool jp2;                             // JP2 file format (else raw J2K)
  std::vector<uint8_t>& codestream;     // as encoded; may be rewritten in place
};

struct CodestreamIndex {
  bool built = false;           // false: "compressedIndex" is left as it was
  std::vector<uint8_t> packed;  // its bytes, without the closing 0 of the Java array
  bool described = false;       // false: there is no text index to write
  CodestreamInfo info;
};

// Called on the compressor after it is set up and before it encodes.
void prepareIndexedEncoding(opj_codec_t* codec);

// Called once the codestream is complete, with or without PLT segments;
// removes them from it. Why an index could not be made goes to the standard
// error stream.
CodestreamIndex buildCodestreamIndex(IndexedEncoding& encoding, Report& report);

// Writes the text index file; 0 on success, 1 on failure.
int writeTextIndex(const CodestreamIndex& index, const std::string& file, Report& report);

}  // namespace zv::j2k
