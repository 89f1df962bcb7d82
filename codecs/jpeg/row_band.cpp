#include "row_band.h"

#include <algorithm>

namespace zv::ZV_JPEG_NAMESPACE {

RowBand makeRowBand(j_common_ptr cinfo, std::size_t rowLength, JDIMENSION minRows, JDIMENSION maxRows) {
  const std::size_t fit = std::max<std::size_t>(1, kBandSamples / std::max<std::size_t>(1, rowLength));
  const auto rows = static_cast<JDIMENSION>(std::max<std::size_t>(minRows, std::min<std::size_t>(maxRows, fit)));
  RowBand band{};
  band.rows = rows;
  band.rowLength = rowLength;
  band.samples =
      static_cast<JSAMPLE*>((*cinfo->mem->alloc_large)(cinfo, JPOOL_IMAGE, rows * rowLength * sizeof(JSAMPLE)));
  band.rowPointers = static_cast<JSAMPARRAY>((*cinfo->mem->alloc_small)(cinfo, JPOOL_IMAGE, rows * sizeof(JSAMPROW)));
  for (JDIMENSION r = 0; r < rows; ++r) band.rowPointers[r] = band.samples + r * rowLength;
  return band;
}

}  // namespace zv::ZV_JPEG_NAMESPACE
