// Decompression of a whole stream from the memory source into the caller's image.
#include <cstring>

#include "jpeg_library.h"
#include "sample_shift.h"

namespace zv::ZV_JPEG_NAMESPACE {
namespace {

// What the library's error exit may jump over: plain C data only.
struct DecompressRun {
  jpeg_decompress_struct cinfo;
  JniErrorManager err;
};

// Decodes row after row through one row buffer straight into the image that
// the caller makes once the output geometry is known.
void readImage(j_decompress_ptr cinfo, const DecompressCallbacks& callbacks, unsigned leftShift) {
  auto common = reinterpret_cast<j_common_ptr>(cinfo);
  const std::uint64_t rowLength = std::uint64_t(cinfo->output_width) * unsigned(cinfo->output_components);
  if (rowLength == 0 || rowLength > 0xFFFFFFFFu) {
    raiseError(common, "decompress(): unusable output geometry %u x %d", cinfo->output_width, cinfo->output_components);
  }
  const std::uint64_t count = rowLength * cinfo->output_height;
  JSAMPARRAY row = (*cinfo->mem->alloc_sarray)(common, JPOOL_IMAGE, static_cast<JDIMENSION>(rowLength), 1);

  const char* reason = nullptr;
  Sample* image = callbacks.makeImage(callbacks.context, count, &reason);
  if (image == nullptr) raiseError(common, "%s", reason ? reason : "decompress(): no room for the image");

  while (cinfo->output_scanline < cinfo->output_height) {
    if (jpeg_read_scanlines(cinfo, row, 1) != 1) {
      raiseError(common, "decompress(): the library delivered no row %u", cinfo->output_scanline);
    }
    std::memcpy(image + (cinfo->output_scanline - 1) * rowLength, row[0], rowLength * sizeof(JSAMPLE));
  }
  jpeg_finish_decompress(cinfo);
#if ZV_JPEG_BITS == 12
  jpeg::shiftLeft(image, static_cast<std::size_t>(count), leftShift);
#else
  (void)leftShift;
#endif
}

bool runDecompress(DecompressRun& run, const DecompressJob& job, const DecompressCallbacks& callbacks) {
  j_decompress_ptr cinfo = &run.cinfo;  // set before setjmp and never changed: safe to read after the jump
  setupErrorManager(reinterpret_cast<j_common_ptr>(cinfo), &run.err, callbacks.message, callbacks.context);
  if (setjmp(run.err.jump)) {
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  jpeg_create_decompress(cinfo);
  setJniSource(cinfo, job.stream, job.length);
  jpeg_read_header(cinfo, TRUE);
  jpeg_start_decompress(cinfo);
  readImage(cinfo, callbacks, job.leftShift);
  jpeg_destroy_decompress(cinfo);
  return true;
}

}  // namespace

bool decompress(const DecompressJob& job, const DecompressCallbacks& callbacks) {
  DecompressRun run{};
  return runDecompress(run, job, callbacks);
}

}  // namespace zv::ZV_JPEG_NAMESPACE
