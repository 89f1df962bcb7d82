#include "core/compressed_index.h"

#include "codestream_index.h"
#include "packed_index.h"
#include "text_index.h"

namespace zv::j2k {

void prepareIndexedEncoding(opj_codec_t* codec) {
  // Refused, the stream carries no PLT and buildCodestreamIndex says so.
  const char* const options[] = {"PLT=YES", nullptr};
  opj_encoder_set_extra_options(codec, options);
}

CodestreamIndex buildCodestreamIndex(IndexedEncoding& encoding, Report& report) {
  CodestreamIndex index;
  IndexedStream indexed = indexEncodedStream(encoding.codestream.data(), encoding.codestream.size());
  if (indexed.bytes.empty()) {
    // Markers that cannot be followed: the stream stays as encoded, PLT and all.
    report.printErr("buildCodestreamIndex(): no index: %s\n", indexed.error.c_str());
    return index;
  }
  encoding.codestream.swap(indexed.bytes);
  if (!indexed.indexed) {
    report.printErr("buildCodestreamIndex(): no index: %s\n", indexed.error.c_str());
    return index;
  }
  index.info = std::move(indexed.info);
  index.described = true;
  PackedIndex packed = packCodestreamIndex(index.info);
  if (!packed.ok) {
    report.err(packed.error);
    return index;
  }
  index.packed.swap(packed.bytes);
  index.built = true;
  return index;
}

int writeTextIndex(const CodestreamIndex& index, const std::string& file, Report& report) {
  switch (writeTextIndexFile(index.described ? &index.info : nullptr, file)) {
    case TextIndexResult::kOk:
      report.printErr("Generated index file %s\n", file.c_str());
      return 0;
    case TextIndexResult::kOpenFailed:
      report.printErr("failed to open index file [%s] for writing\n", file.c_str());
      return 1;
    case TextIndexResult::kWriteFailed:
      report.printErr("writeTextIndex(): could not write all of [%s]\n", file.c_str());
      return 1;
    default:
      return 1;
  }
}

}  // namespace zv::j2k
