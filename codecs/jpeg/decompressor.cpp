// Decompression of a whole stream from the memory source: the header's size
// is checked and the library's working memory limited before the library
// works on the image, then the rows are decoded straight into the caller's image.
#include <algorithm>

#include "image_limits.h"
#include "jpeg_library.h"

namespace zv::ZV_JPEG_NAMESPACE {
namespace {

// What the library's error exit may jump over: plain C data only. Whether
// the caller's image is held lives here, so that the failure path can hand it back.
struct DecompressRun {
  jpeg_decompress_struct cinfo;
  JniErrorManager err;
  MemoryLimit memory;
  bool imageHeld;  // makeImage gave room and imageDone is still due
};

// Checks the header's output size with the caller and limits the library's
// working memory to match it, before the library allocates for the image.
void acceptHeader(DecompressRun& run, const DecompressCallbacks& callbacks) {
  j_decompress_ptr cinfo = &run.cinfo;
  auto common = reinterpret_cast<j_common_ptr>(cinfo);
  jpeg_calc_output_dimensions(cinfo);
  const std::uint64_t count =
      jpeg::imageSamples(cinfo->output_width, cinfo->output_height, unsigned(cinfo->out_color_components));
  if (const char* reason = callbacks.acceptImage(callbacks.context, count)) raiseError(common, "%s", reason);
  const auto components = static_cast<std::uint32_t>(std::max(cinfo->num_components, cinfo->out_color_components));
  setMemoryLimit(common, &run.memory, jpeg::workingMemoryLimit(cinfo->image_width, cinfo->image_height, components));
}

// Decodes the rows straight into the image that the caller makes once the
// library has started.
void readImage(DecompressRun& run, const DecompressCallbacks& callbacks) {
  j_decompress_ptr cinfo = &run.cinfo;
  auto common = reinterpret_cast<j_common_ptr>(cinfo);
  const std::uint64_t rowLength = std::uint64_t(cinfo->output_width) * unsigned(cinfo->output_components);
  if (rowLength == 0 || rowLength > 0xFFFFFFFFu) {
    raiseError(common, "decompress(): unusable output geometry %u x %d", cinfo->output_width, cinfo->output_components);
  }
  const char* reason = nullptr;
  Sample* image = callbacks.makeImage(callbacks.context, rowLength * cinfo->output_height, &reason);
  if (image == nullptr) raiseError(common, "%s", reason ? reason : "decompress(): no room for the image");
  run.imageHeld = true;
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(image + cinfo->output_scanline * rowLength);
    if (jpeg_read_scanlines(cinfo, &row, 1) != 1) {
      raiseError(common, "decompress(): the library delivered no row %u", cinfo->output_scanline);
    }
  }
  jpeg_finish_decompress(cinfo);
  run.imageHeld = false;
  callbacks.imageDone(callbacks.context, true);
}

bool runDecompress(DecompressRun& run, const DecompressJob& job, const DecompressCallbacks& callbacks) {
  j_decompress_ptr cinfo = &run.cinfo;  // set before setjmp and never changed: safe to read after the jump
  setupErrorManager(reinterpret_cast<j_common_ptr>(cinfo), &run.err, callbacks.message, callbacks.context);
  if (setjmp(run.err.jump)) {
    if (run.imageHeld) callbacks.imageDone(callbacks.context, false);
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  jpeg_create_decompress(cinfo);
  setJniSource(cinfo, job.stream, job.length);
  jpeg_read_header(cinfo, TRUE);
  acceptHeader(run, callbacks);
  jpeg_start_decompress(cinfo);
  readImage(run, callbacks);
  jpeg_destroy_decompress(cinfo);
  return true;
}

}  // namespace

bool decompress(const DecompressJob& job, const DecompressCallbacks& callbacks) {
  DecompressRun run{};
  return runDecompress(run, job, callbacks);
}

}  // namespace zv::ZV_JPEG_NAMESPACE
