// A limit on the library's working memory for one record. The library's own
// memory manager in this build takes no limit (it treats max_memory_to_use
// as advice for a backing store it does not have), so every request that the
// library's modules make through the record's memory manager is counted here
// first and refused once the total would pass the limit.
#include "jpeg_library.h"

namespace zv::ZV_JPEG_NAMESPACE {
namespace {

MemoryLimit* limitOf(j_common_ptr cinfo) { return static_cast<MemoryLimit*>(cinfo->client_data); }

// Counts a request of count x size bytes; refuses it (through the error exit)
// when the total would pass the limit.
void charge(j_common_ptr cinfo, std::uint64_t count, std::uint64_t size) {
  MemoryLimit* limit = limitOf(cinfo);
  const std::uint64_t room = limit->limit - limit->used;
  if (size != 0 && count > room / size) {
    raiseError(cinfo, "decompress(): the stream needs more than %llu bytes of working memory",
               static_cast<unsigned long long>(limit->limit));
  }
  limit->used += count * size;
}

void* limitedSmall(j_common_ptr cinfo, int pool, size_t size) {
  charge(cinfo, 1, size);
  return limitOf(cinfo)->original.alloc_small(cinfo, pool, size);
}

void* limitedLarge(j_common_ptr cinfo, int pool, size_t size) {
  charge(cinfo, 1, size);
  return limitOf(cinfo)->original.alloc_large(cinfo, pool, size);
}

JSAMPARRAY limitedSarray(j_common_ptr cinfo, int pool, JDIMENSION perRow, JDIMENSION rows) {
  charge(cinfo, std::uint64_t{perRow} * rows, sizeof(JSAMPLE));
  return limitOf(cinfo)->original.alloc_sarray(cinfo, pool, perRow, rows);
}

JBLOCKARRAY limitedBarray(j_common_ptr cinfo, int pool, JDIMENSION perRow, JDIMENSION rows) {
  charge(cinfo, std::uint64_t{perRow} * rows, sizeof(JBLOCK));
  return limitOf(cinfo)->original.alloc_barray(cinfo, pool, perRow, rows);
}

JDIFFARRAY limitedDarray(j_common_ptr cinfo, int pool, JDIMENSION perRow, JDIMENSION rows) {
  charge(cinfo, std::uint64_t{perRow} * rows, sizeof(JDIFF));
  return limitOf(cinfo)->original.alloc_darray(cinfo, pool, perRow, rows);
}

jvirt_sarray_ptr limitedVirtSarray(j_common_ptr cinfo, int pool, boolean preZero, JDIMENSION perRow, JDIMENSION rows,
                                   JDIMENSION maxAccess) {
  charge(cinfo, std::uint64_t{perRow} * rows, sizeof(JSAMPLE));
  return limitOf(cinfo)->original.request_virt_sarray(cinfo, pool, preZero, perRow, rows, maxAccess);
}

jvirt_barray_ptr limitedVirtBarray(j_common_ptr cinfo, int pool, boolean preZero, JDIMENSION perRow, JDIMENSION rows,
                                   JDIMENSION maxAccess) {
  charge(cinfo, std::uint64_t{perRow} * rows, sizeof(JBLOCK));
  return limitOf(cinfo)->original.request_virt_barray(cinfo, pool, preZero, perRow, rows, maxAccess);
}

}  // namespace

void setMemoryLimit(j_common_ptr cinfo, MemoryLimit* limit, std::uint64_t bytes) {
  jpeg_memory_mgr* mem = cinfo->mem;
  limit->original = *mem;
  limit->limit = bytes;
  limit->used = 0;
  cinfo->client_data = limit;
  // Advice for a manager that can use it; the counting below enforces it.
  mem->max_memory_to_use = static_cast<long>(bytes < std::uint64_t(LONG_MAX) ? bytes : std::uint64_t(LONG_MAX));
  mem->alloc_small = limitedSmall;
  mem->alloc_large = limitedLarge;
  mem->alloc_sarray = limitedSarray;
  mem->alloc_barray = limitedBarray;
  mem->alloc_darray = limitedDarray;
  mem->request_virt_sarray = limitedVirtSarray;
  mem->request_virt_barray = limitedVirtBarray;
}

}  // namespace zv::ZV_JPEG_NAMESPACE
