// One setting of the lossless sweep: an image (kind, size, sample pattern)
// and the encoder options, drawn from a seeded generator, written as one
// line that the sweep reads back to run a case again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../fake_peers.h"

namespace zv::j2k::sweep {

enum class Kind { kGray8, kGray12, kGray16, kRgb };
enum class Pattern { kRandom, kRamp, kAllMax, kAllZero };

struct SweepCase {
  Kind kind = Kind::kGray8;
  int width = 1, height = 1;
  Pattern pattern = Pattern::kRandom;
  uint32_t dataSeed = 0;
  bool lossless = true;  // the options ask for every sample back
  std::vector<std::string> args;

  // "gray8 201x3 ramp 17 -- -t 100,512 -n 5" (lossy cases end in " lossy").
  std::string line() const;
};

// Reads line(); false when it is not one.
bool parseCase(const std::string& line, SweepCase& c);

// A small deterministic generator (the same cases on every platform).
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t next();
  int below(int n);                                                // [0, n)
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }  // [lo, hi]
  bool chance(int percent) { return below(100) < percent; }

 private:
  uint64_t state_;
};

struct SweepLimits {
  int maxSide = 1100;          // widths and heights up to this
  long long maxArea = 600000;  // samples per component
  int lossyPercent = 10;       // share of lossy settings (decodability only)
};

SweepCase randomCase(Rng& rng, const SweepLimits& limits);

// The Java object holding the case's image.
test::FakeEncoderPeer peerOf(const SweepCase& c);

// The sample the image holds at index i of component k (the oracle of the
// comparison, read from the Java arrays).
int givenSample(const test::FakeEncoderPeer& peer, int k, size_t i);

// Where a decoded image differs from the Java object's pixels: empty when
// every sample of every component is back, else a short description.
std::string compareWithPeer(const opj_image_t& decoded, const test::FakeEncoderPeer& peer);

}  // namespace zv::j2k::sweep
