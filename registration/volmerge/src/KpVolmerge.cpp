#include "volmerge/KpVolmerge.h"

#include <exception>
#include <new>

#include "LastError.h"
#include "VolmergePrivate.h"

namespace {

// Runs one operation, turning what it throws (memory running out, mostly)
// into a false result with a message: nothing reaches the caller.
template <class F>
bool guarded(const char* operation, F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    setLastError(QStringLiteral("KpVolmerge::%1(): out of memory").arg(QString::fromLatin1(operation)));
  } catch (const std::exception& e) {
    setLastError(
        QStringLiteral("KpVolmerge::%1(): %2").arg(QString::fromLatin1(operation), QString::fromLocal8Bit(e.what())));
  }
  return false;
}

}  // namespace

KpVolmerge::KpVolmerge() : d(new VolmergePrivate) {}

KpVolmerge::~KpVolmerge() {
  delete d;
}

void KpVolmerge::setNumThreads(unsigned int n) {
  d->setNumThreads(n);
}

unsigned int KpVolmerge::numThreads() const {
  return d->numThreads();
}

void KpVolmerge::setMetricType(MetricType type) {
  d->setMetricType(type);
}

bool KpVolmerge::setProgressCallback(ProgressFunction function) {
  return d->setProgressCallback(function);
}

bool KpVolmerge::setReference(const WbVec3i& dims, const WbBox3f& boundingBox, const WbBox3i& roi, void* data,
                              const WbPrimType& type, DownsamplingFactor factor) {
  return guarded("setReference",
                 [&] { return d->setReference(dims, boundingBox, roi, data, type, static_cast<int>(factor)); });
}

const WbVec3i& KpVolmerge::referenceDims() const {
  return d->referenceDims();
}

const WbBox3f& KpVolmerge::referenceBoundingBox() const {
  return d->referenceBoundingBox();
}

bool KpVolmerge::setModel(const WbVec3i& dims, const WbBox3f& boundingBox, const WbBox3i& roi, void* data,
                          const WbPrimType& type, DownsamplingFactor factor) {
  return guarded("setModel", [&] { return d->setModel(dims, boundingBox, roi, data, type, static_cast<int>(factor)); });
}

const WbVec3i& KpVolmerge::modelDims() const {
  return d->modelDims();
}

const WbBox3f& KpVolmerge::modelBoundingBox() const {
  return d->modelBoundingBox();
}

bool KpVolmerge::setTransform(const WbMat4<float>& matrix) {
  return d->setTransform(matrix);
}

bool KpVolmerge::getTransform(WbMat4<float>& matrix) {
  return d->getTransform(matrix);
}

void KpVolmerge::alignCenters() {
  d->alignCenters();
}

bool KpVolmerge::preRegistration(const WbVec2f& optimizerStep, const WbVec3i& coarsestResampling, int mode) {
  return guarded("preRegistration", [&] { return d->preRegistration(optimizerStep, coarsestResampling, mode); });
}

bool KpVolmerge::doRegistration(const WbVec2f& optimizerStep, const WbVec3i& coarsestResampling,
                                const WbVec4i& dofStages, bool skipFinest) {
  return guarded("doRegistration",
                 [&] { return d->doRegistration(optimizerStep, coarsestResampling, dofStages, skipFinest); });
}

bool KpVolmerge::getEncompassingBox(WbBox3i& box) {
  return d->getEncompassingBox(box);
}

bool KpVolmerge::resampling(void* out) {
  return guarded("resampling", [&] { return d->resampling(out); });
}

const char* KpVolmerge::lastError() {
  return lastErrorBytes();
}
