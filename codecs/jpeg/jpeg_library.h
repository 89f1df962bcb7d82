// The IJG library of this build (8- or 12-bit samples) and the bridge's own
// managers around it: error routing, memory destination, memory source.
// Included only by the core's sources. The library's headers have no C
// linkage block, and the 8- and 12-bit headers share their include guards, so
// every translation unit of a build includes exactly one of them, here.
//
// The functions that call into the library keep only plain C data on the
// frames between a setjmp and the library's error exit: the error exit
// longjmps over them.
#pragma once

#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdio>

#include "jpeg_codec.h"

// The library is built with its lossless extension, whose memory manager has
// one more method (alloc_darray) than the header shows an application unless
// the internal options are on; without them the memory manager's fields
// after alloc_barray would sit one slot off.
#define JPEG_INTERNAL_OPTIONS
extern "C" {
#if ZV_JPEG_BITS == 8
#include <gdcm-3.0/gdcmjpeg/8/jpeglib.h>
#include <gdcm-3.0/gdcmjpeg/8/jerror.h>
#else
#include <gdcm-3.0/gdcmjpeg/12/jpeglib.h>
#include <gdcm-3.0/gdcmjpeg/12/jerror.h>
#endif
}

static_assert(BITS_IN_JSAMPLE == ZV_JPEG_BITS, "the library headers do not match this build");
static_assert(sizeof(jpeg_memory_mgr) == 12 * sizeof(void (*)()) + 2 * sizeof(long),
              "the memory manager must have the library's layout, alloc_darray included");
static_assert(JPEG_LIB_VERSION == 62, "the bridge speaks the version 62 interface");
static_assert(sizeof(JSAMPLE) == sizeof(zv::ZV_JPEG_NAMESPACE::Sample),
              "a library sample must have the size of a Java array element");

namespace zv::ZV_JPEG_NAMESPACE {

// The error manager of one call, on the caller's stack. The library reaches
// it through the record's err pointer.
struct JniErrorManager {
  jpeg_error_mgr pub;  // first, so the library's pointer is ours
  std::jmp_buf jump;   // back into the running call
  MessageFn message;
  void* context;
  char ownText[JMSG_LENGTH_MAX];  // a text of the bridge's own, shown instead of the library's
};

// Sets up the standard error manager with the bridge's exit and output, and
// hooks it into the record.
void setupErrorManager(j_common_ptr cinfo, JniErrorManager* err, MessageFn message, void* context);

// Fails the running call with a text of the bridge's own (printf format):
// the text goes to the message callback, then the error exit jumps back.
[[noreturn]] void raiseError(j_common_ptr cinfo, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Installs the memory destination (once per record): the stream grows in
// chunks from the image pool, the first sized by firstChunk bytes, and the
// finished stream goes to callbacks.takeStream.
void setJniDestination(j_compress_ptr cinfo, std::uint64_t firstChunk, const CompressCallbacks* callbacks);

// The working-memory limit of one record, in plain C data beside the record:
// the memory manager's methods as the library made them, and the bytes
// counted against the limit since it was set.
struct MemoryLimit {
  jpeg_memory_mgr original;
  std::uint64_t limit;
  std::uint64_t used;
};

// Limits what the library's modules may still allocate through the record's
// memory manager to `bytes` in all; a request beyond it fails the call with
// the bridge's own text. Uses the record's client_data.
void setMemoryLimit(j_common_ptr cinfo, MemoryLimit* limit, std::uint64_t bytes);

// Installs the memory source (once per record) over the whole stream, which
// must outlive the record's use of it.
void setJniSource(j_decompress_ptr cinfo, const unsigned char* stream, std::size_t length);

}  // namespace zv::ZV_JPEG_NAMESPACE
