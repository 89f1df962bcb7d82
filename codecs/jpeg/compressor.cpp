// Grayscale compression of one image into the memory destination.
#include <algorithm>

#include "jpeg_library.h"
#include "row_band.h"
#include "sample_shift.h"

namespace zv::ZV_JPEG_NAMESPACE {
namespace {

// What the library's error exit may jump over: plain C data only.
struct CompressRun {
  jpeg_compress_struct cinfo;
  JniErrorManager err;
};

// Hands the image to the library a band of rows at a time, read from the
// caller's image into a band buffer (in the 12-bit build shifted right there,
// so the caller's samples stay as they were).
void writeRows(j_compress_ptr cinfo, const CompressJob& job, const CompressCallbacks& callbacks) {
  auto common = reinterpret_cast<j_common_ptr>(cinfo);
  const std::size_t width = cinfo->image_width;
  const RowBand band = makeRowBand(common, width, 1, cinfo->image_height);
  while (cinfo->next_scanline < cinfo->image_height) {
    const JDIMENSION rows = std::min<JDIMENSION>(band.rows, cinfo->image_height - cinfo->next_scanline);
    const std::size_t count = rows * width;
    const std::uint64_t first = std::uint64_t{cinfo->next_scanline} * width;
    if (const char* reason = callbacks.readSamples(callbacks.context, first, count, band.samples)) {
      raiseError(common, "%s", reason);
    }
#if ZV_JPEG_BITS == 12
    jpeg::shiftRight(band.samples, count, job.rightShift);
#else
    (void)job;
#endif
    for (JDIMENSION written = 0; written < rows;) {
      const JDIMENSION n = jpeg_write_scanlines(cinfo, band.rowPointers + written, rows - written);
      if (n == 0) raiseError(common, "compress(): the library took no row at %u", cinfo->next_scanline);
      written += n;
    }
  }
}

bool runCompress(CompressRun& run, const CompressJob& job, const CompressCallbacks& callbacks) {
  j_compress_ptr cinfo = &run.cinfo;  // set before setjmp and never changed: safe to read after the jump
  auto common = reinterpret_cast<j_common_ptr>(cinfo);
  setupErrorManager(common, &run.err, callbacks.message, callbacks.context);
  if (setjmp(run.err.jump)) {
    jpeg_destroy_compress(cinfo);
    return false;
  }
  jpeg_create_compress(cinfo);
  // Out-of-range sizes wrap to huge dimensions, which the library refuses.
  cinfo->image_width = static_cast<JDIMENSION>(job.width);
  cinfo->image_height = static_cast<JDIMENSION>(job.height);
  cinfo->input_components = 1;
  cinfo->in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, job.quality, TRUE);

  // The destination starts from two bytes a sample and grows when the stream needs more.
  const std::uint64_t pixels =
      std::uint64_t(job.width > 0 ? job.width : 0) * std::uint64_t(job.height > 0 ? job.height : 0);
  setJniDestination(cinfo, pixels * 2, &callbacks);
  jpeg_start_compress(cinfo, TRUE);

  // The library has accepted the dimensions (1..65500 each) by now.
  const std::uint64_t count = std::uint64_t(cinfo->image_width) * cinfo->image_height;
  if (job.sampleCount < count) {
    raiseError(common, "compress(): the image holds %llu samples, fewer than %u x %u",
               static_cast<unsigned long long>(job.sampleCount), cinfo->image_width, cinfo->image_height);
  }
  writeRows(cinfo, job, callbacks);
  jpeg_finish_compress(cinfo);
  jpeg_destroy_compress(cinfo);
  return true;
}

}  // namespace

bool compress(const CompressJob& job, const CompressCallbacks& callbacks) {
  CompressRun run{};
  return runCompress(run, job, callbacks);
}

}  // namespace zv::ZV_JPEG_NAMESPACE
