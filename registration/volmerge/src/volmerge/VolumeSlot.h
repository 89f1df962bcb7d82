#ifndef VOLMERGE_VOLUMESLOT_H
#define VOLMERGE_VOLUMESLOT_H

#include <memory>

#include "volmerge/TypedData.h"
#include "wblib/WbBox.h"
#include "wblib/WbPrimType.h"
#include "wblib/WbString.h"
#include "wblib/WbVec.h"

// The ROI check of setReference / setModel: true when `roi` (voxel indices,
// both bounds included) lies inside a volume of `dims` and spans at least
// two voxels on every axis. Otherwise false with one of the texts
//   "[<name>] Roi must be part of the whole volume\n"
//   "[<name>] Inconsistent ROI definition. Please, check WbBox3i documentation\n"
// in `error` (left alone on success).
bool checkRoi(const WbBox3i& roi, const WbVec3i& dims, const QString& name, WbString& error);

// The divisor of a downsampling code n (the public enumeration: 0 none, 1, 2,
// 3 for 2, 4, 8): 2 << (n - 1), 1 for 0; 0 for any other code.
int downsamplingDivisor(int code);

// Frees a voxel buffer that came from wbmalloc.
struct WbFreeDeleter {
  void operator()(void* block) const;
};
using VoxelBuffer = std::unique_ptr<void, WbFreeDeleter>;

// A descriptor together with the buffer it points to: a copy the engine
// made (cropped, downsampled, a pyramid level). Destroying it frees both.
struct VolumeCopy {
  std::unique_ptr<TypedData> descriptor;
  VoxelBuffer buffer;
  explicit operator bool() const { return descriptor != nullptr; }
};

// `source` resampled to `dims` voxels with the bell filter (same box, the
// source's transform), on `threads` threads: the one way the engine makes a
// downsampled copy, of an input volume and of a pyramid level alike. An
// empty copy, with a message naming `function` in `error`, when the volume
// is too large, memory runs out or the resampler fails.
VolumeCopy downsampledCopy(const TypedData& source, const WbVec3i& dims, int threads, const char* function,
                           WbString& error);

// One of the two volumes of a registration (the reference or the model):
// the input descriptor, which wraps the caller's buffer, and the working
// descriptor the engine runs on, which is the input itself or a copy cropped
// to the ROI and/or downsampled. The slot owns both descriptors and the
// buffer of the copy (from wbmalloc, returned through wbfree); the caller's
// buffer is never copied unless it must be, and never freed.
class VolumeSlot {
public:
  VolumeSlot();
  VolumeSlot(const VolumeSlot&) = delete;
  VolumeSlot& operator=(const VolumeSlot&) = delete;
  ~VolumeSlot();

  // Releases what the slot held, then takes a new volume: the ROI check,
  // the input descriptor over `data`, the crop when the ROI is not the whole
  // volume, the downsampling by `divisor` on every axis when it is not 1
  // (each axis to ceil(n / divisor) voxels but never fewer than 50, on
  // `threads` threads). `name` ("setReference" or "setModel") prefixes the
  // messages. False, with the message in `error` and nothing held, when the
  // ROI is refused, when `data` is null, when the voxel type is not one of
  // the six the metric kernels serve, when the box has no positive extent
  // on an axis, when `divisor` is not 1, 2, 4 or 8, or when memory or the
  // resampler fails. The working descriptor's transform is the identity
  // (the caller applies the model's stored transform).
  bool set(const QString& name, const WbVec3i& dims, const WbBox3f& box, const WbBox3i& roi, void* data,
           WbPrimType type, int divisor, int threads, WbString& error);
  // Releases everything; nothing is held afterwards.
  void clear();

  bool isHeld() const { return input_ != nullptr; }
  // Null while nothing is held.
  TypedData* input() const { return input_.get(); }
  TypedData* working() const { return copy_ ? copy_.descriptor.get() : input_.get(); }
  // True when the working descriptor is a copy (cropped or downsampled).
  bool hasCopy() const { return static_cast<bool>(copy_); }

  // The steps of `set`, usable alone; each answers a new descriptor with
  // the buffer it points to, or an empty copy with a message in `error`.
  // The voxels of `roi` (already checked) copied; the crop's box is
  // roi * voxelSize + box min per axis; transform identity.
  static VolumeCopy cropToRoi(const TypedData& source, const WbBox3i& roi, WbString& error);
  // `source` resampled to max(ceil(n / f), 50) voxels per axis (unchanged
  // box), with the source's transform, on `threads` threads. All factors 1
  // make no copy: the answer is empty and `error` untouched (the source
  // stays as it is). A factor below 1 is refused.
  static VolumeCopy downsampleVolume(const TypedData& source, int fx, int fy, int fz, int threads, WbString& error);

private:
  std::unique_ptr<TypedData> input_;
  VolumeCopy copy_;
};

#endif
