// The memory destination: the stream is written into chunks taken from the
// library's image pool, so it never outgrows its buffer and the chunks go
// with the record. The first chunk is sized by the caller (twice the sample
// count, which holds a typical stream whole); each further chunk is as large
// as all the stream so far, so the count of chunks grows with the logarithm
// of the stream's length.
#include <algorithm>

#include "jpeg_library.h"

namespace zv::ZV_JPEG_NAMESPACE {
namespace {

// Chunk sizes stay between these: small enough for the library's largest
// single allocation, large enough that tiny images need few chunks.
constexpr std::uint64_t kMinChunk = 256;
constexpr std::uint64_t kMaxChunk = std::uint64_t{64} << 20;

struct DestinationChunk {
  StreamChunk view;  // data, bytes used, next
  std::size_t capacity;
};

struct JniDestinationManager {
  jpeg_destination_mgr pub;  // first, so the library's pointer is ours
  std::uint64_t firstChunk;
  std::uint64_t written;  // bytes in the chunks before the current one
  DestinationChunk* head;
  DestinationChunk* current;
  const CompressCallbacks* callbacks;
};

JniDestinationManager* managerOf(j_compress_ptr cinfo) { return reinterpret_cast<JniDestinationManager*>(cinfo->dest); }

std::size_t chunkSize(std::uint64_t wanted) {
  return static_cast<std::size_t>(std::clamp(wanted, kMinChunk, kMaxChunk));
}

// Appends a chunk of `size` bytes from the image pool and points the library at it.
void addChunk(j_compress_ptr cinfo, std::size_t size) {
  JniDestinationManager* dest = managerOf(cinfo);
  auto common = reinterpret_cast<j_common_ptr>(cinfo);
  auto* chunk =
      static_cast<DestinationChunk*>((*cinfo->mem->alloc_small)(common, JPOOL_IMAGE, sizeof(DestinationChunk)));
  auto* data = static_cast<unsigned char*>((*cinfo->mem->alloc_large)(common, JPOOL_IMAGE, size));
  chunk->view = StreamChunk{data, 0, nullptr};
  chunk->capacity = size;
  if (dest->current) {
    dest->current->view.next = &chunk->view;
  } else {
    dest->head = chunk;
  }
  dest->current = chunk;
  dest->pub.next_output_byte = data;
  dest->pub.free_in_buffer = size;
}

void jniInitDestination(j_compress_ptr cinfo) {
  JniDestinationManager* dest = managerOf(cinfo);
  dest->written = 0;
  dest->head = nullptr;
  dest->current = nullptr;
  addChunk(cinfo, chunkSize(dest->firstChunk));
}

// The library calls this when the current chunk is full: it is kept whole
// and writing goes on in a new one.
boolean jniEmptyOutputBuffer(j_compress_ptr cinfo) {
  JniDestinationManager* dest = managerOf(cinfo);
  DestinationChunk* full = dest->current;
  full->view.size = full->capacity;
  dest->written += full->capacity;
  addChunk(cinfo, chunkSize(dest->written));
  return TRUE;
}

void jniTermDestination(j_compress_ptr cinfo) {
  JniDestinationManager* dest = managerOf(cinfo);
  DestinationChunk* last = dest->current;
  last->view.size = last->capacity - dest->pub.free_in_buffer;
  const std::uint64_t length = dest->written + last->view.size;
  const CompressCallbacks* callbacks = dest->callbacks;
  if (const char* reason = callbacks->takeStream(callbacks->context, &dest->head->view, length)) {
    raiseError(reinterpret_cast<j_common_ptr>(cinfo), "%s", reason);
  }
}

}  // namespace

void setJniDestination(j_compress_ptr cinfo, std::uint64_t firstChunk, const CompressCallbacks* callbacks) {
  if (cinfo->dest == nullptr) {
    cinfo->dest = static_cast<jpeg_destination_mgr*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JniDestinationManager)));
  }
  JniDestinationManager* dest = managerOf(cinfo);
  dest->pub.init_destination = jniInitDestination;
  dest->pub.empty_output_buffer = jniEmptyOutputBuffer;
  dest->pub.term_destination = jniTermDestination;
  dest->firstChunk = firstChunk;
  dest->written = 0;
  dest->head = nullptr;
  dest->current = nullptr;
  dest->callbacks = callbacks;
}

}  // namespace zv::ZV_JPEG_NAMESPACE
