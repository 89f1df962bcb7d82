// The codestream index of one encoding: the packed index stored into the
// Java field "compressedIndex", and the text index file of -x.
//
// This is the one place where the index is made. For now it builds no index:
// the packed index is empty (the Java side receives a one-byte array holding
// 0) and no text index file is written (-x reports that the file could not
// be written).
#pragma once

#include <openjpeg.h>

#include <cstdint>
#include <string>
#include <vector>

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
};

// Called on the compressor after it is set up and before it encodes.
void prepareIndexedEncoding(opj_codec_t* codec);

// Called once the codestream is complete.
CodestreamIndex buildCodestreamIndex(IndexedEncoding& encoding);

// Writes the text index file; 0 on success, 1 on failure.
int writeTextIndex(const IndexedEncoding& encoding, const std::string& file, Report& report);

}  // namespace zv::j2k
