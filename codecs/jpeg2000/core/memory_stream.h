// Library streams over memory: a growing output buffer for the encoder, and
// a read-only view of the codestream bytes for the decoder.
#pragma once

#include <openjpeg.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/library_handles.h"

namespace zv::j2k {

// The buffer grows as the library writes, skips forward or seeks; the
// codestream is buffer[0, size()).
class OutputBuffer {
 public:
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t>& bytes() { return bytes_; }

  size_t write(const void* data, size_t n);
  int64_t skip(int64_t n);
  bool seek(int64_t position);

 private:
  std::vector<uint8_t> bytes_;
  size_t position_ = 0;
};

// A stream writing into the buffer, which must outlive it.
StreamPtr makeOutputStream(OutputBuffer& buffer);

// A stream reading bytes[0, size), which must outlive it.
struct InputView {
  const uint8_t* data;
  size_t size;
  size_t position;
};
StreamPtr makeInputStream(InputView& view);

}  // namespace zv::j2k
