// A block of voxel memory with shared ownership that VTK can take part in.
// The slice importer holds the block while it assembles and imports it; every
// output array made from it holds it too, through VTK's user-defined free
// function, so an output never points at memory that has been released,
// whatever happens to the importer afterwards.
//
// The count of owners sits in a small header in front of the voxels, so the
// free function, which VTK calls with the voxels' address only, finds it.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>
#include <utility>

namespace zv::vtkbridge {

class VoxelBlock {
 public:
  VoxelBlock() noexcept = default;
  // A block of `bytes` bytes, or an empty one when the memory is not there.
  static VoxelBlock allocate(std::size_t bytes) noexcept {
    VoxelBlock block;
    if (bytes > static_cast<std::size_t>(-1) - sizeof(Header)) return block;
    void* raw = ::operator new(sizeof(Header) + bytes, std::nothrow);
    if (!raw) return block;
    new (raw) Header{};
    block.data_ = static_cast<char*>(raw) + sizeof(Header);
    block.bytes_ = bytes;
    return block;
  }

  VoxelBlock(const VoxelBlock& other) noexcept : data_(other.data_), bytes_(other.bytes_) { retain(data_); }
  VoxelBlock(VoxelBlock&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}
  VoxelBlock& operator=(VoxelBlock other) noexcept {
    std::swap(data_, other.data_);
    std::swap(bytes_, other.bytes_);
    return *this;
  }
  ~VoxelBlock() { releaseData(data_); }

  [[nodiscard]] char* data() const noexcept { return data_; }
  [[nodiscard]] std::size_t bytes() const noexcept { return bytes_; }
  explicit operator bool() const noexcept { return data_ != nullptr; }
  void reset() noexcept { *this = VoxelBlock(); }

  // The voxels with one more owner, for an array that releases them with
  // releaseData (vtkAbstractArray::SetArrayFreeFunction).
  [[nodiscard]] void* share() const noexcept {
    retain(data_);
    return data_;
  }

  // Drops one owner of the block whose voxels start at `data`; the last one
  // frees it. Null does nothing.
  static void releaseData(void* data) noexcept {
    if (!data) return;
    Header* header = headerOf(data);
    if (header->owners.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      header->~Header();
      ::operator delete(static_cast<void*>(header));
    }
  }

 private:
  // Aligned like anything new gives, so the voxels keep that alignment.
  struct alignas(std::max_align_t) Header {
    std::atomic<long> owners{1};
  };

  static Header* headerOf(void* data) noexcept {
    return reinterpret_cast<Header*>(static_cast<char*>(data) - sizeof(Header));
  }
  static void retain(void* data) noexcept {
    if (data) headerOf(data)->owners.fetch_add(1, std::memory_order_relaxed);
  }

  char* data_ = nullptr;
  std::size_t bytes_ = 0;
};

}  // namespace zv::vtkbridge
