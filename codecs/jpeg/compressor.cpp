// Grayscale compression of one image into the memory destination.
#include "jpeg_library.h"
#include "sample_shift.h"

namespace zv::ZV_JPEG_NAMESPACE {
namespace {

// What the library's error exit may jump over: plain C data only.
struct CompressRun {
  jpeg_compress_struct cinfo;
  JniErrorManager err;
};

// Hands the image to the library one row at a time. The 8-bit rows go
// straight from the caller's samples; the 12-bit rows pass through a row
// buffer that holds them shifted into 0..4095, so the caller's samples stay
// as they were. Returns the shift applied.
int writeRows(j_compress_ptr cinfo, const Sample* samples, std::size_t count) {
  const std::size_t width = cinfo->image_width;
#if ZV_JPEG_BITS == 12
  const unsigned shift = jpeg::rightShiftFor(jpeg::largestSample(samples, count));
  JSAMPARRAY row = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                               cinfo->image_width, 1);
  while (cinfo->next_scanline < cinfo->image_height) {
    const Sample* in = samples + cinfo->next_scanline * width;
    for (std::size_t x = 0; x < width; ++x) {
      row[0][x] = static_cast<JSAMPLE>(static_cast<std::uint16_t>(in[x]) >> shift);
    }
    jpeg_write_scanlines(cinfo, row, 1);
  }
  return static_cast<int>(shift);
#else
  (void)count;
  while (cinfo->next_scanline < cinfo->image_height) {
    // The library only reads its input rows.
    JSAMPROW row = const_cast<JSAMPLE*>(samples + cinfo->next_scanline * width);
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  return 0;
#endif
}

bool runCompress(CompressRun& run, const CompressJob& job, const CompressCallbacks& callbacks, int* rightShift) {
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
  if (job.samples == nullptr || job.sampleCount < count) {
    raiseError(common, "compress(): the image holds %zu samples, fewer than %u x %u",
               job.samples ? job.sampleCount : std::size_t{0}, cinfo->image_width, cinfo->image_height);
  }
  *rightShift = writeRows(cinfo, job.samples, static_cast<std::size_t>(count));
  jpeg_finish_compress(cinfo);
  jpeg_destroy_compress(cinfo);
  return true;
}

}  // namespace

bool compress(const CompressJob& job, const CompressCallbacks& callbacks, int* rightShift) {
  CompressRun run{};
  *rightShift = 0;
  return runCompress(run, job, callbacks, rightShift);
}

}  // namespace zv::ZV_JPEG_NAMESPACE
