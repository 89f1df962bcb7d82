// The memory source: the whole stream is in memory from the start, so the
// library asking for more data means the stream ended before the image did.
// That fails the call ("Premature end of input file") rather than padding the
// stream with an end marker: a truncated image is reported, not passed off as
// a whole one.
#include "jpeg_library.h"

namespace zv::ZV_JPEG_NAMESPACE {
namespace {

struct JniSourceManager {
  jpeg_source_mgr pub;  // first, so the library's pointer is ours
  const JOCTET* stream;
  std::size_t length;
};

JniSourceManager* managerOf(j_decompress_ptr cinfo) { return reinterpret_cast<JniSourceManager*>(cinfo->src); }

void jniInitSource(j_decompress_ptr cinfo) {
  JniSourceManager* src = managerOf(cinfo);
  src->pub.next_input_byte = src->stream;
  src->pub.bytes_in_buffer = src->length;
}

boolean jniFillInputBuffer(j_decompress_ptr cinfo) {
  ERREXIT(cinfo, managerOf(cinfo)->length == 0 ? JERR_INPUT_EMPTY : JERR_INPUT_EOF);
  return FALSE;
}

void jniSkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr& pub = managerOf(cinfo)->pub;
  const auto skip =
      static_cast<std::size_t>(count) < pub.bytes_in_buffer ? static_cast<std::size_t>(count) : pub.bytes_in_buffer;
  pub.next_input_byte += skip;
  pub.bytes_in_buffer -= skip;
}

void jniTermSource(j_decompress_ptr cinfo) { managerOf(cinfo)->pub.bytes_in_buffer = 0; }

}  // namespace

void setJniSource(j_decompress_ptr cinfo, const unsigned char* stream, std::size_t length) {
  if (cinfo->src == nullptr) {
    cinfo->src = static_cast<jpeg_source_mgr*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JniSourceManager)));
  }
  JniSourceManager* src = managerOf(cinfo);
  src->pub.init_source = jniInitSource;
  src->pub.fill_input_buffer = jniFillInputBuffer;
  src->pub.skip_input_data = jniSkipInputData;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = jniTermSource;
  src->pub.next_input_byte = nullptr;
  src->pub.bytes_in_buffer = 0;
  src->stream = stream;
  src->length = length;
}

}  // namespace zv::ZV_JPEG_NAMESPACE
