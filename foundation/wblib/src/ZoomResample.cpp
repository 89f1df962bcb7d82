// The separable kernel resampler behind WbResampler::resample and
// WbRawData::downSampleZoom3D.
//
// Work plan: the output is cut into pieces (bands of rows times blocks of
// slices, ZoomPlan.h), each computed by one worker from the input alone
// (ZoomPiece.h), with the widest kernel the processor runs. Each output
// value is computed from the same inputs with the same weights in the same
// order whatever piece or kernel computes it, so the result depends neither
// on the thread count nor on the processor.
#include "ZoomResample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "ZoomKernels.h"
#include "ZoomPlan.h"
#include "ZoomTaps.h"
#include "wblib/WbMemory.h"
#include "wblib/WbProgressInterface.h"

namespace wbzoom {
namespace {

constexpr double MaxSupport = 16.0;

std::vector<Scratch> allocateScratch(const Request& rq, const Taps& tx, const Taps& ty, const Taps& tz,
                                     const Plan& plan) {
  const std::size_t midRow = static_cast<std::size_t>(rq.outDims[0]) * static_cast<std::size_t>(rq.components);
  std::vector<Scratch> scratch(static_cast<std::size_t>(plan.workers));
  for (int w = 0; w < plan.workers; ++w) {
    std::size_t rows = 0, planes = 0;
    int ring = 1;
    for (std::size_t p = static_cast<std::size_t>(w); p < plan.pieces.size();
         p += static_cast<std::size_t>(plan.workers)) {
      const PieceShape s = shapeOf(ty, tz, plan.pieces[p]);
      rows = std::max(rows, static_cast<std::size_t>(s.rows));
      planes = std::max(
          planes, static_cast<std::size_t>(s.ring) * static_cast<std::size_t>(plan.pieces[p].y1 - plan.pieces[p].y0));
      ring = std::max(ring, s.ring);
    }
    // A ring that reaches over very many slices can exceed any memory.
    const double most = static_cast<double>(std::numeric_limits<std::size_t>::max() / sizeof(double));
    if (static_cast<double>(planes) * static_cast<double>(midRow) > most ||
        static_cast<double>(rows) * static_cast<double>(midRow) > most)
      throw std::bad_alloc();
    Scratch& s = scratch[static_cast<std::size_t>(w)];
    if (!tx.identity) s.lanes.reset(new double[static_cast<std::size_t>(rq.inDims[0]) * MaxLanes]);
    if (!ty.identity) s.xrows.reset(new double[rows * midRow]);
    s.ring.reset(new double[planes * midRow]);
    s.ringSlice.resize(static_cast<std::size_t>(ring));
  }
  return scratch;
}

// The threads of one run, joined however the run is left.
class StartedThreads {
 public:
  StartedThreads() = default;
  StartedThreads(const StartedThreads&) = delete;
  StartedThreads& operator=(const StartedThreads&) = delete;
  ~StartedThreads() { join(); }

  std::vector<std::thread> threads;
  void join() {
    for (std::thread& t : threads)
      if (t.joinable()) t.join();
  }
};

// Runs fn(worker) for workers 0 .. count - 1, worker 0 on the calling
// thread. A thread the system refuses, or memory running out while one is
// made, ends the starting: the workers not started run on the caller.
template <class F>
void runWorkers(int count, F fn) {
  StartedThreads started;
  int next = 1;  // the first worker without a thread
  try {
    started.threads.reserve(static_cast<std::size_t>(std::max(count - 1, 0)));
    for (; next < count; ++next) started.threads.emplace_back(fn, next);
  } catch (...) {
    // A failed emplace_back leaves the vector as it was: it holds exactly
    // the threads that run.
  }
  fn(0);
  for (int w = next; w < count; ++w) fn(w);
  started.join();
}

void run(const Request& rq, const Taps& tx, const Taps& ty, const Taps& tz, const Plan& plan, PieceKernel kernel,
         std::vector<Scratch>& scratch, WbProgressInterface* progress) {
  const std::size_t pieces = plan.pieces.size(), workers = static_cast<std::size_t>(plan.workers);
  runWorkers(plan.workers, [&](int worker) {
    const std::size_t w = static_cast<std::size_t>(worker);
    const std::size_t mine = (pieces - w + workers - 1) / workers;
    std::size_t done = 0;
    for (std::size_t p = w; p < pieces; p += workers) {
      kernel(rq, tx, ty, tz, plan.pieces[p], scratch[w]);
      // Only the calling thread reports; its share stands for the whole.
      if (worker == 0 && progress && ++done < mine) progress->setProgress(float(done) / float(mine));
    }
  });
  if (progress) progress->setProgress(1.0f);
}

}  // namespace

bool checkArguments(const Request& rq, double reserved, int filterType, const char* caller, WbString& error) {
  auto refuse = [&](const QString& reason) {
    error = QStringLiteral("%1(): %2").arg(QString::fromLatin1(caller), reason);
    return false;
  };
  if (rq.src == nullptr || rq.dst == nullptr) return refuse(QStringLiteral("null voxel pointer"));
  if (!rq.type.isValid()) return refuse(QStringLiteral("unsupported voxel type %1").arg(rq.type.code()));
  if (rq.components < 1) return refuse(QStringLiteral("components must be at least 1"));
  for (int a = 0; a < 3; ++a)
    if (rq.inDims[a] < 1 || rq.outDims[a] < 1) return refuse(QStringLiteral("dimensions must be at least 1"));
  if (rq.filter == nullptr) return refuse(QStringLiteral("no filter"));
  if (!(rq.support > 0.0 && rq.support <= MaxSupport))
    return refuse(QStringLiteral("filter support must be above 0 and at most %1").arg(MaxSupport));
  if (filterType != WbResampler::Separable) return refuse(QStringLiteral("unknown filter type %1").arg(filterType));
  if (reserved != 0.0) return refuse(QStringLiteral("the reserved argument must be 0"));
  // Every byte count below must fit a size_t (and the voxel counts an int64),
  // with room to spare for the working rows.
  constexpr std::size_t limit = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max() / 16);
  for (const WbVec3i* d : {&rq.inDims, &rq.outDims}) {
    const std::optional<std::size_t> bytes =
        wbVolumeBytes(*d, static_cast<std::size_t>(rq.components) * sizeof(double));
    if (!bytes || *bytes > limit) return refuse(QStringLiteral("volume too large"));
  }
  return true;
}

bool resample(const Request& rq, const char* caller, WbString& error, WbProgressInterface* progress) {
  try {
    const Taps tx = axisTaps(rq.inDims[0], rq.outDims[0], rq.filter, rq.support);
    const Taps ty = axisTaps(rq.inDims[1], rq.outDims[1], rq.filter, rq.support);
    const Taps tz = axisTaps(rq.inDims[2], rq.outDims[2], rq.filter, rq.support);
    const Plan plan = planPieces(tx, ty, tz, rq.inDims, rq.outDims, rq.components, rq.threads);
    std::vector<Scratch> scratch = allocateScratch(rq, tx, ty, tz, plan);
    PieceKernel kernel = rq.widest ? avx2Kernel(rq.type) : nullptr;
    if (!kernel) kernel = baselineKernel(rq.type);
    run(rq, tx, ty, tz, plan, kernel, scratch, progress);
  } catch (const std::bad_alloc&) {
    error = QStringLiteral("%1(): out of memory").arg(QString::fromLatin1(caller));
    return false;
  }
  return true;
}

}  // namespace wbzoom
