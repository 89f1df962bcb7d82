// A block of voxel memory with shared ownership. The slice importer holds
// the block while it assembles and imports it; every output array made from
// it holds a copy through an owner that VTK destroys with the array's
// storage, so an output never points at memory that has been released,
// whatever happens to the importer afterwards.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace zv::vtkbridge {

class VoxelBlock {
 public:
  VoxelBlock() noexcept = default;
  // A block of `bytes` bytes (aligned like anything new gives), or an empty
  // one when the memory is not there.
  static VoxelBlock allocate(std::size_t bytes) noexcept {
    VoxelBlock block;
    std::unique_ptr<char[]> raw(new (std::nothrow) char[bytes]);
    if (!raw) return block;
    try {
      block.data_ = std::shared_ptr<char[]>(std::move(raw));
    } catch (const std::bad_alloc&) {
      return block;  // no room for the count of owners; raw still owns the voxels and frees them
    }
    block.bytes_ = bytes;
    return block;
  }

  [[nodiscard]] char* data() const noexcept { return data_.get(); }
  [[nodiscard]] std::size_t bytes() const noexcept { return bytes_; }
  explicit operator bool() const noexcept { return data_ != nullptr; }
  void reset() noexcept { *this = VoxelBlock(); }

 private:
  std::shared_ptr<char[]> data_;
  std::size_t bytes_ = 0;
};

}  // namespace zv::vtkbridge
