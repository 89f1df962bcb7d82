/*
 * Chooses how the output is cut up by trying grids of bands and blocks and keeping the one whose
 * busiest worker has the least estimated work. Each grid is priced piece by piece from the taps of
 * the three axes, and its pieces are dealt to workers in turn, by the same p % workers rule the
 * run follows. shapeOf then gives the input rows and ring length of one piece.
 */
#include "ZoomPlan.h"

#include "ZoomKernels.h"

#include <algorithm>
#include <cstddef>

namespace wbzoom {
namespace {

// Where part i begins; part i ends where part i + 1 begins, so nothing is lost or doubled. 10 rows
// in 3 parts are cut at 0, 3, 6 and 10. The product is formed in 64 bits because count * i can
// exceed an int.
int share(int count, int parts, int i) { return static_cast<int>(static_cast<long long>(count) * i / parts); }

// Operations (voxel conversions and kernel taps) of one piece.
double pieceCost(const Taps& tx, const Taps& ty, const Taps& tz, const WbVec3i& in, const WbVec3i& out, int components,
                 const Piece& p) {
  const double C = components;
  const double midRow = double(out[0]) * C;
  int low = 0, high = 0;
  ty.inputRange(p.y0, p.y1, low, high);
  const double rowsX = high - low + 1;
  tz.inputRange(p.z0, p.z1, low, high);
  const double slices = high - low + 1;
  const double rows = p.y1 - p.y0;
  const double xRow = double(in[0]) * C + (tx.identity ? 0.0 : double(tx.index.size()) * C);
  const double yPlane = ty.identity ? 0.0 : double(ty.tapCount(p.y0, p.y1)) * midRow;
  // The last term counts one conversion per output value, which is due even when z needs no taps.
  const double zAll =
      (tz.identity ? 0.0 : double(tz.tapCount(p.z0, p.z1))) * rows * midRow + double(p.z1 - p.z0) * rows * midRow;
  return slices * (rowsX * xRow + yPlane) + zAll;
}

std::vector<Piece> grid(const WbVec3i& out, int bands, int blocks) {
  std::vector<Piece> pieces;
  pieces.reserve(static_cast<std::size_t>(bands) * static_cast<std::size_t>(blocks));
  for (int z = 0; z < blocks; ++z)
    for (int y = 0; y < bands; ++y)
      pieces.push_back({share(out[1], bands, y), share(out[1], bands, y + 1), share(out[2], blocks, z),
                        share(out[2], blocks, z + 1)});
  return pieces;
}

}  // namespace

Plan planPieces(const Taps& tx, const Taps& ty, const Taps& tz, const WbVec3i& inDims, const WbVec3i& outDims,
                int components, int threads) {
  const int workers = std::clamp(threads, 1, MaxWorkers);
  Plan best;
  double bestSpan = -1.0;
  auto consider = [&](int bands, int blocks) {
    std::vector<Piece> pieces = grid(outDims, bands, blocks);
    const int used = std::min<int>(workers, static_cast<int>(pieces.size()));
    std::vector<double> load(static_cast<std::size_t>(used), 0.0);
    for (std::size_t p = 0; p < pieces.size(); ++p)
      load[p % static_cast<std::size_t>(used)] += pieceCost(tx, ty, tz, inDims, outDims, components, pieces[p]);
    const double span = *std::max_element(load.begin(), load.end());
    // The strict comparison keeps the earlier grid on a tie, so fewer bands win.
    if (bestSpan < 0.0 || span < bestSpan) {
      bestSpan = span;
      best.workers = used;
      best.pieces = std::move(pieces);
    }
  };
  // Bands of rows cost the smaller margins; blocks of slices make up the
  // count: one block, or about one or two pieces per worker (more pieces
  // only add margins).
  for (int bands = 1; bands <= std::min(outDims[1], 2 * workers); ++bands) {
    // Clamping to the slice count can repeat a block count. 4 workers and 3 bands give 1, 2 and 3
    // blocks; with only 2 output slices the third becomes 2 again and is skipped.
    int last = 0;
    for (int blocks : {1, (workers + bands - 1) / bands, (2 * workers + bands - 1) / bands}) {
      blocks = std::min(blocks, outDims[2]);
      if (blocks <= last) continue;
      consider(bands, blocks);
      last = blocks;
    }
  }
  return best;
}

// The ring must hold the widest span that a single output slice reads, so that z % ring gives each
// slice of that span its own slot. A span of 3 to 7 needs 5 planes, in slots 3, 4, 0, 1 and 2.
PieceShape shapeOf(const Taps& ty, const Taps& tz, const Piece& piece) {
  PieceShape s;
  int high = 0;
  ty.inputRange(piece.y0, piece.y1, s.rowLow, high);
  s.rows = high - s.rowLow + 1;
  if (!tz.identity)
    for (int z = piece.z0; z < piece.z1; ++z)
      s.ring = std::max(s.ring, tz.highest[static_cast<std::size_t>(z)] - tz.lowest[static_cast<std::size_t>(z)] + 1);
  return s;
}

}  // namespace wbzoom
