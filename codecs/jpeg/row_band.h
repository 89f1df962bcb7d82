// A band of whole image rows in one contiguous block from the library's image
// pool, with the row pointers the library's scanline calls take. Samples move
// between the caller's image and the library a band at a time.
#pragma once

#include "jpeg_library.h"

namespace zv::ZV_JPEG_NAMESPACE {

struct RowBand {
  JSAMPLE* samples;  // rows x rowLength samples
  JSAMPARRAY rowPointers;
  JDIMENSION rows;
  std::size_t rowLength;
};

// Samples in one band: enough rows to make each callback worth its cost,
// few enough to stay in cache.
constexpr std::size_t kBandSamples = std::size_t{64} << 10;

// A band of rowLength-sample rows: as many rows as fit kBandSamples, at least
// minRows, at most maxRows.
RowBand makeRowBand(j_common_ptr cinfo, std::size_t rowLength, JDIMENSION minRows, JDIMENSION maxRows);

}  // namespace zv::ZV_JPEG_NAMESPACE
