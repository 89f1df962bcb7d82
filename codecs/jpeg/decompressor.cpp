// Decompression of a whole stream from the memory source: the header's size
// is checked and the library's working memory limited before the library
// works on the image, then rows are decoded a band at a time and handed on.
#include <algorithm>

#include "image_limits.h"
#include "jpeg_library.h"
#include "row_band.h"

namespace zv::ZV_JPEG_NAMESPACE {
namespace {

// What the library's error exit may jump over: plain C data only. The band
// of decoded rows not yet handed on lives here, so that the failure path can
// still deliver them.
struct DecompressRun {
  jpeg_decompress_struct cinfo;
  JniErrorManager err;
  MemoryLimit memory;
  RowBand band;
  std::uint64_t bandFirst;  // the image sample where the band's first row belongs
  JDIMENSION bandRows;      // rows decoded into the band and not yet handed on
};

// Hands the band's decoded rows to the caller. Returns the callback's refusal, if any.
const char* deliverBand(DecompressRun& run, const DecompressCallbacks& callbacks) {
  if (run.bandRows == 0) return nullptr;
  const std::size_t count = run.bandRows * run.band.rowLength;
  run.bandRows = 0;
  return callbacks.takeSamples(callbacks.context, run.bandFirst, run.band.samples, count);
}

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

// Decodes the rows a band at a time and hands each band to the image that
// the caller makes once the library has started.
void readImage(DecompressRun& run, const DecompressCallbacks& callbacks) {
  j_decompress_ptr cinfo = &run.cinfo;
  auto common = reinterpret_cast<j_common_ptr>(cinfo);
  const std::uint64_t rowLength = std::uint64_t(cinfo->output_width) * unsigned(cinfo->output_components);
  if (rowLength == 0 || rowLength > 0xFFFFFFFFu) {
    raiseError(common, "decompress(): unusable output geometry %u x %d", cinfo->output_width, cinfo->output_components);
  }
  const RowBand band =
      makeRowBand(common, static_cast<std::size_t>(rowLength),
                  static_cast<JDIMENSION>(std::max(1, cinfo->rec_outbuf_height)), cinfo->output_height);
  if (const char* reason = callbacks.makeImage(callbacks.context, rowLength * cinfo->output_height)) {
    raiseError(common, "%s", reason);
  }
  run.band = band;
  while (cinfo->output_scanline < cinfo->output_height) {
    run.bandFirst = std::uint64_t{cinfo->output_scanline} * rowLength;
    const JDIMENSION want = std::min(band.rows, cinfo->output_height - cinfo->output_scanline);
    while (run.bandRows < want) {
      const JDIMENSION n = jpeg_read_scanlines(cinfo, band.rowPointers + run.bandRows, want - run.bandRows);
      if (n == 0) raiseError(common, "decompress(): the library delivered no row %u", cinfo->output_scanline);
      run.bandRows += n;
    }
    if (const char* reason = deliverBand(run, callbacks)) raiseError(common, "%s", reason);
  }
  jpeg_finish_decompress(cinfo);
}

bool runDecompress(DecompressRun& run, const DecompressJob& job, const DecompressCallbacks& callbacks) {
  j_decompress_ptr cinfo = &run.cinfo;  // set before setjmp and never changed: safe to read after the jump
  setupErrorManager(reinterpret_cast<j_common_ptr>(cinfo), &run.err, callbacks.message, callbacks.context);
  if (setjmp(run.err.jump)) {
    (void)deliverBand(run, callbacks);  // the rows decoded before the failure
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
