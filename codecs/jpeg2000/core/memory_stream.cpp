#include "core/memory_stream.h"

#include <cstring>
#include <new>

namespace zv::j2k {

namespace {

constexpr OPJ_SIZE_T kChunk = 1 << 20;

// The library is C: a failed allocation becomes its error return, never an
// exception through its frames.
OPJ_SIZE_T writeOut(void* data, OPJ_SIZE_T n, void* user) {
  try {
    return static_cast<OutputBuffer*>(user)->write(data, n);
  } catch (const std::bad_alloc&) {
    return static_cast<OPJ_SIZE_T>(-1);
  }
}
OPJ_OFF_T skipOut(OPJ_OFF_T n, void* user) {
  try {
    return static_cast<OutputBuffer*>(user)->skip(n);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}
OPJ_BOOL seekOut(OPJ_OFF_T position, void* user) {
  try {
    return static_cast<OutputBuffer*>(user)->seek(position);
  } catch (const std::bad_alloc&) {
    return OPJ_FALSE;
  }
}

OPJ_SIZE_T readIn(void* out, OPJ_SIZE_T n, void* user) {
  auto* v = static_cast<InputView*>(user);
  if (v->position >= v->size) return static_cast<OPJ_SIZE_T>(-1);
  const size_t count = n < v->size - v->position ? n : v->size - v->position;
  std::memcpy(out, v->data + v->position, count);
  v->position += count;
  return count;
}

OPJ_OFF_T skipIn(OPJ_OFF_T n, void* user) {
  auto* v = static_cast<InputView*>(user);
  if (n < 0) {
    const size_t back = static_cast<size_t>(-n) < v->position ? static_cast<size_t>(-n) : v->position;
    v->position -= back;
    return -static_cast<OPJ_OFF_T>(back);
  }
  const size_t left = v->size - (v->position < v->size ? v->position : v->size);
  const size_t forward = static_cast<size_t>(n) < left ? static_cast<size_t>(n) : left;
  v->position += forward;
  return static_cast<OPJ_OFF_T>(forward);
}

OPJ_BOOL seekIn(OPJ_OFF_T position, void* user) {
  auto* v = static_cast<InputView*>(user);
  if (position < 0 || static_cast<uint64_t>(position) > v->size) return OPJ_FALSE;
  v->position = static_cast<size_t>(position);
  return OPJ_TRUE;
}

}  // namespace

size_t OutputBuffer::write(const void* data, size_t n) {
  if (position_ + n > bytes_.size()) bytes_.resize(position_ + n);
  std::memcpy(bytes_.data() + position_, data, n);
  position_ += n;
  return n;
}

int64_t OutputBuffer::skip(int64_t n) {
  if (n < 0 && static_cast<uint64_t>(-n) > position_) return -1;
  position_ = static_cast<size_t>(static_cast<int64_t>(position_) + n);
  if (position_ > bytes_.size()) bytes_.resize(position_);
  return n;
}

bool OutputBuffer::seek(int64_t position) {
  if (position < 0) return false;
  position_ = static_cast<size_t>(position);
  if (position_ > bytes_.size()) bytes_.resize(position_);
  return true;
}

StreamPtr makeOutputStream(OutputBuffer& buffer) {
  StreamPtr s(opj_stream_create(kChunk, OPJ_FALSE));
  if (!s) return s;
  opj_stream_set_user_data(s.get(), &buffer, nullptr);
  opj_stream_set_write_function(s.get(), writeOut);
  opj_stream_set_skip_function(s.get(), skipOut);
  opj_stream_set_seek_function(s.get(), seekOut);
  return s;
}

StreamPtr makeInputStream(InputView& view) {
  StreamPtr s(opj_stream_create(kChunk, OPJ_TRUE));
  if (!s) return s;
  opj_stream_set_user_data(s.get(), &view, nullptr);
  opj_stream_set_user_data_length(s.get(), view.size);
  opj_stream_set_read_function(s.get(), readIn);
  opj_stream_set_skip_function(s.get(), skipIn);
  opj_stream_set_seek_function(s.get(), seekIn);
  return s;
}

}  // namespace zv::j2k
