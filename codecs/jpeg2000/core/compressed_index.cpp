#include "core/compressed_index.h"

namespace zv::j2k {

void prepareIndexedEncoding(opj_codec_t*) {}

CodestreamIndex buildCodestreamIndex(IndexedEncoding&) {
  CodestreamIndex index;
  index.built = true;
  return index;
}

int writeTextIndex(const IndexedEncoding&, const std::string&, Report&) { return 1; }

}  // namespace zv::j2k
