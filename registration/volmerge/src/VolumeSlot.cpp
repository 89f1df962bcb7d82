#include "volmerge/VolumeSlot.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "MetricKernels.h"
#include "wblib/WbMemory.h"
#include "wblib/WbResampler.h"
#include "wblib/WbTypedPointer.h"
#include "wblib/WbVoxelTypes.h"

namespace {

// No axis of a downsampled copy gets fewer voxels than this.
constexpr int MinDownsampledAxis = 50;

WbBoundingBox boundingBoxOf(const WbBox3f& box) {
  // Count 3, every pair (1, -1), then the first six floats from the box.
  return WbBoundingBox(box);
}

VolumeCopy allocateCopy(const WbVec3i& dims, WbPrimType type, const WbBoundingBox& box, const char* function,
                        WbString& error) {
  VolumeCopy copy;
  const std::optional<std::size_t> bytes = wbVolumeBytes(dims, type.size());
  if (!bytes) {
    error = QString("%1(): a volume of %2 x %3 x %4 voxels is too large\n")
                .arg(function)
                .arg(dims[0])
                .arg(dims[1])
                .arg(dims[2]);
    return copy;
  }
  copy.buffer.reset(wbmalloc(*bytes));
  if (copy.buffer == nullptr) {
    error = QString("%1(): out of memory for %2 bytes\n").arg(function).arg(static_cast<qulonglong>(*bytes));
    return copy;
  }
  copy.descriptor = std::make_unique<TypedData>(WbTypedPointer(copy.buffer.get(), type), dims, box);
  return copy;
}

}  // namespace

VolumeCopy downsampledCopy(const TypedData& source, const WbVec3i& dims, int threads, const char* function,
                           WbString& error) {
  VolumeCopy copy = allocateCopy(dims, source.data.type(), source.boundingBox, function, error);
  if (!copy) return copy;
  WbString resamplerError;
  const bool ok = WbResampler::resample(
      WbTypedData3D(dims, copy.descriptor->data, 1), WbTypedData3D(source.dims, source.data, 1),
      WbVec3f(static_cast<float>(dims[0]), static_cast<float>(dims[1]), static_cast<float>(dims[2])), threads, 0.0,
      WbZoomResampler::bell_filter, WbZoomResampler::bell_support, WbResampler::Separable, resamplerError, nullptr);
  if (!ok) {
    error = QString("%1(): %2\n").arg(function, resamplerError);
    return VolumeCopy();
  }
  copy.descriptor->setTransform(source.transform);
  return copy;
}

void WbFreeDeleter::operator()(void* block) const {
  wbfree(block);
}

bool checkRoi(const WbBox3i& roi, const WbVec3i& dims, const QString& name, WbString& error) {
  for (int k = 0; k < 3; ++k) {
    if (roi.min(k) < 0 || roi.max(k) >= dims[k]) {
      error = QString("[%1] Roi must be part of the whole volume\n").arg(name, 0, QChar(' '));
      return false;
    }
  }
  for (int k = 0; k < 3; ++k) {
    // In 64 bits: a maximum far below the minimum must not wrap around.
    if (static_cast<std::int64_t>(roi.max(k)) - roi.min(k) < 1) {
      error =
          QString("[%1] Inconsistent ROI definition. Please, check WbBox3i documentation\n").arg(name, 0, QChar(' '));
      return false;
    }
  }
  return true;
}

int downsamplingDivisor(int code) {
  if (code == 0) return 1;
  if (code >= 1 && code <= 3) return 2 << (code - 1);
  return 0;
}

VolumeSlot::VolumeSlot() = default;
VolumeSlot::~VolumeSlot() = default;

void VolumeSlot::clear() {
  copy_ = VolumeCopy();  // the copy and its buffer first, then the input
  input_.reset();
}

bool VolumeSlot::set(const QString& name, const WbVec3i& dims, const WbBox3f& box, const WbBox3i& roi, void* data,
                     WbPrimType type, int divisor, int threads, WbString& error) {
  clear();
  if (!checkRoi(roi, dims, name, error)) return false;
  if (data == nullptr) {
    error = QString("%1(): no voxel data\n").arg(name);
    return false;
  }
  if (!isKernelVoxelType(type)) {
    error = QString(
                "%1(): %2 (the registration takes unsigned 8-bit, signed 16-bit, unsigned 16-bit, "
                "signed 32-bit, float or double voxels)\n")
                .arg(name, wbUnsupportedVoxelType(type));
    return false;
  }
  static const char* const axes[3] = {"x", "y", "z"};
  for (int k = 0; k < 3; ++k) {
    if (!(box.max(k) - box.min(k) > 0.0f) || !std::isfinite(box.max(k) - box.min(k))) {
      error = QString("%1(): the box must have a positive, finite extent on every axis (%2 from %3 to %4)\n")
                  .arg(name)
                  .arg(axes[k])
                  .arg(static_cast<double>(box.min(k)))
                  .arg(static_cast<double>(box.max(k)));
      return false;
    }
  }
  if (divisor != 1 && divisor != 2 && divisor != 4 && divisor != 8) {
    error = QString("%1(): unknown downsampling factor\n").arg(name);
    return false;
  }
  if (!wbVolumeBytes(dims, type.size())) {
    error = QString("%1(): a volume of %2 x %3 x %4 voxels is too large\n")
                .arg(name)
                .arg(dims[0])
                .arg(dims[1])
                .arg(dims[2]);
    return false;
  }

  input_ = std::make_unique<TypedData>(WbTypedPointer(data, type), dims, boundingBoxOf(box));

  const bool crop = roi.min(0) != 0 || roi.min(1) != 0 || roi.min(2) != 0 || dims[0] != roi.max(0) + 1 ||
                    dims[1] != roi.max(1) + 1 || dims[2] != roi.max(2) + 1;
  if (crop) {
    copy_ = cropToRoi(*input_, roi, error);
    if (!copy_) {
      clear();
      return false;
    }
  }
  if (divisor != 1) {
    VolumeCopy down = downsampleVolume(*working(), divisor, divisor, divisor, threads, error);
    if (!down) {
      clear();
      return false;
    }
    copy_ = std::move(down);  // releases the crop, if any
  }
  return true;
}

VolumeCopy VolumeSlot::cropToRoi(const TypedData& source, const WbBox3i& roi, WbString& error) {
  WbBox3f cropBox;
  for (int k = 0; k < 3; ++k) {
    cropBox.min(k) = static_cast<float>(roi.min(k)) * source.voxelSize[k] + source.boundingBox.min(k);
    cropBox.max(k) = static_cast<float>(roi.max(k)) * source.voxelSize[k] + source.boundingBox.min(k);
  }
  const WbVec3i dims(roi.max(0) - roi.min(0) + 1, roi.max(1) - roi.min(1) + 1, roi.max(2) - roi.min(2) + 1);
  VolumeCopy copy = allocateCopy(dims, source.data.type(), boundingBoxOf(cropBox), "cropToRoi", error);
  if (!copy) return copy;

  // Row spans of the ROI, copied in storage order.
  const std::size_t voxel = source.data.type().size();
  const std::size_t rowBytes = static_cast<std::size_t>(dims[0]) * voxel;
  const std::int64_t snx = source.dims[0], sny = source.dims[1];
  const auto* from = static_cast<const unsigned char*>(source.data.pointer());
  auto* to = static_cast<unsigned char*>(copy.buffer.get());
  for (std::int64_t z = roi.min(2); z <= roi.max(2); ++z)
    for (std::int64_t y = roi.min(1); y <= roi.max(1); ++y) {
      const std::int64_t offset = (z * sny + y) * snx + roi.min(0);
      std::memcpy(to, from + offset * static_cast<std::int64_t>(voxel), rowBytes);
      to += rowBytes;
    }
  return copy;
}

VolumeCopy VolumeSlot::downsampleVolume(const TypedData& source, int fx, int fy, int fz, int threads, WbString& error) {
  const int factors[3] = {fx, fy, fz};
  if (fx == 1 && fy == 1 && fz == 1) return VolumeCopy();
  if (fx < 1 || fy < 1 || fz < 1) {
    error = QString("downsampleVolume(): factors %1, %2, %3 (each must be at least 1)\n").arg(fx).arg(fy).arg(fz);
    return VolumeCopy();
  }
  WbVec3i dims;
  for (int k = 0; k < 3; ++k) {
    const int n = static_cast<int>(std::ceil(static_cast<float>(source.dims[k]) / static_cast<float>(factors[k])));
    dims[k] = n < MinDownsampledAxis ? MinDownsampledAxis : n;
  }
  return downsampledCopy(source, dims, threads, "downsampleVolume", error);
}
