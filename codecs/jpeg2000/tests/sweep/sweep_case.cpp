#include "sweep_case.h"

#include <algorithm>
#include <sstream>

namespace zv::j2k::sweep {

namespace {

const char* const kKindNames[] = {"gray8", "gray12", "gray16", "rgb"};
const char* const kPatternNames[] = {"random", "ramp", "max", "zero"};
const char* const kOrders[] = {"LRCP", "RLCP", "RPCL", "PCRL", "CPRL"};

int components(Kind k) { return k == Kind::kRgb ? 3 : 1; }
int largestSample(Kind k) { return k == Kind::kGray12 ? 4095 : k == Kind::kGray16 ? 65535 : 255; }

std::string pair(long long a, long long b) { return std::to_string(a) + "," + std::to_string(b); }

// A side of the image: small, middling or large.
int randomSide(Rng& rng, int maxSide) {
  switch (rng.below(4)) {
    case 0:
      return rng.between(1, std::min(40, maxSide));
    case 1:
      return rng.between(1, std::min(300, maxSide));
    default:
      return rng.between(1, maxSide);
  }
}

// A tile side for an image side n: anything up to a little beyond the
// image, a power of two, or one that leaves a thin edge tile (n = k * t + e
// with e small).
int randomTileSide(Rng& rng, int n) {
  switch (rng.below(3)) {
    case 0:
      return rng.between(1, n + 20);
    case 1:
      return 1 << rng.between(2, 9);
    default: {
      const int k = rng.between(1, 4), e = rng.between(1, 7);
      return std::max(1, (n - e) / k);
    }
  }
}

}  // namespace

uint64_t Rng::next() {
  // splitmix64
  uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

int Rng::below(int n) { return n <= 1 ? 0 : static_cast<int>(next() % static_cast<uint64_t>(n)); }

std::string SweepCase::line() const {
  std::ostringstream s;
  s << kKindNames[static_cast<int>(kind)] << ' ' << width << 'x' << height << ' '
    << kPatternNames[static_cast<int>(pattern)] << ' ' << dataSeed << (lossless ? "" : " lossy") << " --";
  for (const auto& a : args) s << ' ' << a;
  return s.str();
}

bool parseCase(const std::string& line, SweepCase& c) {
  std::istringstream s(line);
  std::string kind, size, pattern, word;
  if (!(s >> kind >> size >> pattern >> c.dataSeed)) return false;
  const auto k = std::find(std::begin(kKindNames), std::end(kKindNames), kind);
  const auto p = std::find(std::begin(kPatternNames), std::end(kPatternNames), pattern);
  if (k == std::end(kKindNames) || p == std::end(kPatternNames)) return false;
  c.kind = static_cast<Kind>(k - std::begin(kKindNames));
  c.pattern = static_cast<Pattern>(p - std::begin(kPatternNames));
  if (std::sscanf(size.c_str(), "%dx%d", &c.width, &c.height) != 2) return false;
  c.lossless = true;
  if (!(s >> word)) return false;
  if (word == "lossy") {
    c.lossless = false;
    if (!(s >> word)) return false;
  }
  if (word != "--") return false;
  c.args.clear();
  while (s >> word) c.args.push_back(word);
  return true;
}

SweepCase randomCase(Rng& rng, const SweepLimits& limits) {
  SweepCase c;
  c.kind = static_cast<Kind>(rng.below(4));
  c.pattern = static_cast<Pattern>(rng.below(4));
  c.dataSeed = static_cast<uint32_t>(rng.next());
  c.width = randomSide(rng, limits.maxSide);
  c.height = randomSide(rng, limits.maxSide);
  while (static_cast<long long>(c.width) * c.height > limits.maxArea) {
    (c.width > c.height ? c.width : c.height) /= 2;
  }
  const int ncomp = components(c.kind);
  auto& a = c.args;
  auto add = [&](std::initializer_list<std::string> words) { a.insert(a.end(), words); };

  // The reference grid: offset, sub-sampling, tiles and their origin.
  int x0 = 0, y0 = 0, dx = 1, dy = 1;
  if (rng.chance(20)) {
    x0 = rng.chance(80) ? rng.between(0, 40) : rng.between(0, 5000);
    y0 = rng.chance(80) ? rng.between(0, 40) : rng.between(0, 5000);
    add({"-d", pair(x0, y0)});
  }
  if (rng.chance(10)) {
    dx = rng.between(1, 3);
    dy = rng.between(1, 3);
    add({"-s", pair(dx, dy)});
  }
  const long long gridW = static_cast<long long>(c.width) * dx, gridH = static_cast<long long>(c.height) * dy;
  long long tw = gridW + x0, th = gridH + y0;
  if (rng.chance(55)) {
    tw = randomTileSide(rng, static_cast<int>(gridW));
    th = randomTileSide(rng, static_cast<int>(gridH));
    // At most a few thousand tiles: more only make the sweep slow.
    while ((gridW + x0 + tw - 1) / tw * ((gridH + y0 + th - 1) / th) > 2048) (tw < th ? tw : th) *= 2;
    add({"-t", pair(tw, th)});
  }
  if ((x0 > 0 || y0 > 0) && rng.chance(40)) add({"-T", pair(rng.between(0, x0), rng.between(0, y0))});

  // Resolutions, mostly within what the smallest tile allows.
  int resolutions = 6;
  const long long side = std::min(tw, th);
  int allowed = 1;
  while (allowed < 12 && (side >> allowed) != 0) ++allowed;
  if (rng.chance(50)) {
    resolutions = rng.chance(95) ? rng.between(1, std::min(allowed, 10)) : rng.between(1, 12);
    add({"-n", std::to_string(resolutions)});
  } else {
    resolutions = std::min(6, allowed);
  }
  if (rng.chance(20)) {
    int bw = 1 << rng.between(2, 10), bh = 1 << rng.between(2, 10);
    while (bw * bh > 4096) (bw > bh ? bw : bh) /= 2;
    add({"-b", pair(bw, bh)});
  }
  if (rng.chance(15)) {
    std::string list;
    const int pairs = rng.between(1, 3);
    for (int i = 0; i < pairs; ++i) {
      if (i) list += ",";
      list += "[" + pair(1 << rng.between(2, 8), 1 << rng.between(2, 8)) + "]";
    }
    add({"-c", list});
  }
  if (rng.chance(50)) add({"-p", kOrders[rng.below(5)]});

  // Layers: one lossless layer, a list ending lossless, or a lossy setting.
  int layers = 1;
  c.lossless = !rng.chance(limits.lossyPercent);
  if (!c.lossless) {
    switch (rng.below(3)) {
      case 0:
        add({"-I"});
        break;
      case 1:
        add({"-r", std::to_string(rng.between(2, 80))});
        break;
      default:
        add({"-I", "-q", std::to_string(rng.between(25, 50))});
        break;
    }
  } else if (rng.chance(20)) {
    layers = rng.between(2, 4);
    const bool quality = rng.chance(40);
    std::string list;
    int value = quality ? rng.between(20, 30) : rng.between(40, 120);
    for (int l = 0; l + 1 < layers; ++l) {
      list += std::to_string(value) + ",";
      value = quality ? value + rng.between(2, 10) : std::max(2, value / rng.between(2, 4));
    }
    list += quality ? "0" : (rng.chance(50) ? "1" : "0");
    add({quality ? "-q" : "-r", list});
  }

  // Progression changes: per tile, resolution ranges that follow each other.
  if (rng.chance(12)) {
    const long long tiles = (gridW + x0 + tw - 1) / tw * ((gridH + y0 + th - 1) / th);
    std::string list;
    const int changes = rng.between(1, 3);
    int tile = 1, from = 0;
    for (int i = 0; i < changes; ++i) {
      if (from >= resolutions || (i > 0 && rng.chance(40))) {
        if (tile >= tiles) break;  // changes that overlap are the option grammar's refusal
        tile = static_cast<int>(std::min<long long>(tiles, tile + rng.between(1, 2)));
        from = 0;
      }
      const int to = rng.chance(70) ? rng.between(from + 1, std::max(from + 1, resolutions)) : resolutions;
      const int lastLayer = rng.chance(80) ? layers : rng.between(1, layers);
      const int lastComp = rng.chance(80) ? ncomp : rng.between(1, ncomp);
      if (i) list += "/";
      list += "T" + std::to_string(tile) + "=" + std::to_string(from) + ",0," + std::to_string(lastLayer) + "," +
              std::to_string(to) + "," + std::to_string(lastComp) + "," + kOrders[rng.below(5)];
      from = to;
    }
    add({"-POC", list});
  }
  if (rng.chance(15)) add({"-SOP"});
  if (rng.chance(15)) add({"-EPH"});
  if (rng.chance(20)) add({"-M", std::to_string(rng.between(1, 63))});
  if (rng.chance(15)) add({"-TP", std::string(1, "RLC"[rng.below(3)])});
  if (rng.chance(10))
    add({"-ROI", "c=" + std::to_string(rng.below(ncomp)) + ",U=" + std::to_string(rng.between(1, 30))});
  if (rng.chance(5)) add({"-OutFor", "jp2"});
  return c;
}

test::FakeEncoderPeer peerOf(const SweepCase& c) {
  test::FakeEncoderPeer peer;
  peer.pixels = {c.width, c.height, c.kind == Kind::kRgb ? 24 : c.kind == Kind::kGray8 ? 8 : 16};
  const size_t count = static_cast<size_t>(c.width) * static_cast<size_t>(c.height);
  const uint32_t most = static_cast<uint32_t>(largestSample(c.kind));
  Rng data(c.dataSeed);
  std::vector<uint32_t> samples(count * static_cast<size_t>(components(c.kind)));
  for (size_t i = 0; i < count; ++i) {
    const size_t x = i % static_cast<size_t>(c.width), y = i / static_cast<size_t>(c.width);
    for (int k = 0; k < components(c.kind); ++k) {
      uint32_t v = 0;
      switch (c.pattern) {
        case Pattern::kRandom:
          v = static_cast<uint32_t>(data.next() % (most + 1));
          break;
        case Pattern::kRamp:
          v = static_cast<uint32_t>((x * 7 + y * 3 + static_cast<size_t>(k) * 50) % (most + 1));
          break;
        case Pattern::kAllMax:
          v = most;
          break;
        case Pattern::kAllZero:
          break;
      }
      samples[i * static_cast<size_t>(components(c.kind)) + static_cast<size_t>(k)] = v;
    }
  }
  for (size_t i = 0; i < count; ++i) {
    switch (c.kind) {
      case Kind::kGray8:
        peer.image8.push_back(static_cast<uint8_t>(samples[i]));
        break;
      case Kind::kGray12:
      case Kind::kGray16:
        peer.image16.push_back(static_cast<uint16_t>(samples[i]));
        break;
      case Kind::kRgb:
        peer.image24.push_back(samples[3 * i] | samples[3 * i + 1] << 8 | samples[3 * i + 2] << 16);
        break;
    }
  }
  // Room for any stream these settings give.
  peer.compressedStream.assign(count * 8 + (1 << 20), 0xAB);
  return peer;
}

int givenSample(const test::FakeEncoderPeer& peer, int k, size_t i) {
  switch (peer.pixels.depth) {
    case 8:
      return peer.image8[i];
    case 16:
      return peer.image16[i];
    default:
      return static_cast<int>((peer.image24[i] >> (8 * k)) & 0xff);
  }
}

std::string compareWithPeer(const opj_image_t& decoded, const test::FakeEncoderPeer& peer) {
  const int ncomp = peer.pixels.depth == 24 ? 3 : 1;
  if (static_cast<int>(decoded.numcomps) != ncomp) {
    return std::to_string(decoded.numcomps) + " components decoded, " + std::to_string(ncomp) + " given";
  }
  const size_t count = static_cast<size_t>(peer.pixels.width) * static_cast<size_t>(peer.pixels.height);
  for (int k = 0; k < ncomp; ++k) {
    const opj_image_comp_t& d = decoded.comps[k];
    if (static_cast<int>(d.w) != peer.pixels.width || static_cast<int>(d.h) != peer.pixels.height) {
      return "component " + std::to_string(k) + " decodes to " + std::to_string(d.w) + "x" + std::to_string(d.h);
    }
    size_t wrong = 0, first = 0;
    for (size_t i = 0; i < count; ++i) {
      if (d.data[i] != givenSample(peer, k, i)) {
        if (wrong++ == 0) first = i;
      }
    }
    if (wrong) {
      return std::to_string(wrong) + " of " + std::to_string(count) + " samples of component " + std::to_string(k) +
             " wrong, first at " + std::to_string(first % d.w) + "," + std::to_string(first / d.w);
    }
  }
  return {};
}

}  // namespace zv::j2k::sweep
