#ifndef VOLMERGE_KPVOLMERGE_H
#define VOLMERGE_KPVOLMERGE_H

#include "volmerge/VolmergeExport.h"
#include "wblib/WbBox.h"
#include "wblib/WbMat4.h"
#include "wblib/WbPrimType.h"
#include "wblib/WbVec.h"

class VolmergePrivate;

// Registers a model volume onto a reference volume by an affine transform,
// found by a multi-resolution optimisation of a similarity metric.
//
// A caller hands over the reference and the model (each a dense voxel buffer,
// x fastest, with its box in millimetres from the first to the last voxel
// centre, a region of interest in voxel indices and a downsampling factor),
// optionally a starting model transform, a metric, a thread count and a
// progress function, runs doRegistration (after alignCenters and
// preRegistration if wanted) and reads the model transform back with
// getTransform. getEncompassingBox and resampling then give the model laid
// over the reference.
//
// Matrices follow the row-vector convention: a model point p (box
// coordinates, mm) lands at p x M in the reference's world.
//
// The caller's buffers are wrapped, not copied, unless they must be cropped
// or downsampled: they must stay valid while the volume is held (until the
// next setReference / setModel or the object's end). Every operation runs on
// the caller's thread, the progress function too; the registration's inner
// loops use the configured number of threads. Failures return false and
// leave a message that lastError returns; nothing is thrown. One object must
// not be used from two threads at once.
class VOLMERGE_EXPORT KpVolmerge {
public:
  enum MetricType { NormMutualInformation = 0, CorrelationRatio = 1, NormMutualInformationAlt = 2 };
  enum DownsamplingFactor { Factor1 = 0, Factor2 = 1, Factor4 = 2, Factor8 = 3 };
  // Called during a run with the percentage done and the latest metric
  // value; setting `stop` to true ends the run (and every later run of the
  // object: the request is kept).
  using ProgressFunction = void (*)(float percent, float value, bool& stop);

  KpVolmerge();
  ~KpVolmerge();
  // An object owns its implementation and the working copies of its
  // volumes: it is neither copied nor assigned.
  KpVolmerge(const KpVolmerge&) = delete;
  KpVolmerge& operator=(const KpVolmerge&) = delete;

  // Threads of the registration's parallel loops and of the input
  // downsampling: 0 gives 1, more than four times the processor's thread
  // count gives that count.
  void setNumThreads(unsigned int n);
  unsigned int numThreads() const;
  // The metric of the next runs (correlation ratio until set); an unknown
  // value changes nothing.
  void setMetricType(MetricType type);
  // False (the earlier function kept) for null.
  bool setProgressCallback(ProgressFunction function);

  // The reference volume: `roi` must lie inside `dims` and span at least
  // two voxels on every axis; `data` holds dims voxels of `type` (unsigned
  // 8-bit, signed or unsigned 16-bit, signed 32-bit, float or double).
  // False, with a message, and no reference held, when refused.
  bool setReference(const WbVec3i& dims, const WbBox3f& boundingBox, const WbBox3i& roi, void* data,
                    const WbPrimType& type, DownsamplingFactor factor);
  // Dims and box of the reference as handed in; zero dims and an empty box
  // while none is held.
  const WbVec3i& referenceDims() const;
  const WbBox3f& referenceBoundingBox() const;
  // The model volume, as setReference; it starts from the stored transform.
  bool setModel(const WbVec3i& dims, const WbBox3f& boundingBox, const WbBox3i& roi, void* data, const WbPrimType& type,
                DownsamplingFactor factor);
  const WbVec3i& modelDims() const;
  const WbBox3f& modelBoundingBox() const;

  // Stores the model transform (and places the model held, if any); false,
  // with a message and nothing changed, for a matrix with an element that
  // is not finite.
  bool setTransform(const WbMat4<float>& matrix);
  // The current model transform: the result of the last run or centre
  // alignment, else the stored one.
  bool getTransform(WbMat4<float>& matrix);

  // Moves the model so that its intensity-weighted centre falls on the
  // reference's.
  void alignCenters();
  // A rigid run whose result keeps only the rotation about z (and, in mode
  // 3, no z translation). `optimizerStep` is the initial and final step,
  // `coarsestResampling` the reference's coarsest downsampling per axis.
  bool preRegistration(const WbVec2f& optimizerStep, const WbVec3i& coarsestResampling, int mode);
  // The multi-resolution registration over the degree-of-freedom stages
  // whose flag is 1: 6 (rigid), 7 (one common scale), 9 (three scales),
  // 12 (affine), in that order. False, with a message, when the volumes are
  // missing, the settings are unusable (steps not positive and finite,
  // coarsest resampling below 1, no stage) or the run was interrupted; the
  // transform is then the last one the run accepted.
  bool doRegistration(const WbVec2f& optimizerStep, const WbVec3i& coarsestResampling, const WbVec4i& dofStages,
                      bool skipFinest);

  // The voxel box (reference voxel size, anchored at the world origin)
  // holding both volumes under the current transform.
  bool getEncompassingBox(WbBox3i& box);
  // The model resampled into the encompassing box: `out` holds
  // nx * ny * nz voxels of the model's type for the box that
  // getEncompassingBox gives under the same transform.
  bool resampling(void* out);

  // The last message of any KpVolmerge in the process; valid until the
  // message next changes.
  static const char* lastError();

private:
  VolmergePrivate* d;
};

#endif
