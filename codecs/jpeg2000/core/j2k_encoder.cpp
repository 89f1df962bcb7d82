#include "core/j2k_encoder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "codestream_index.h"
#include "core/cinema_profile.h"
#include "core/encode_check.h"
#include "core/encode_limits.h"
#include "core/format_names.h"
#include "core/j2k_decoder.h"
#include "core/file_io.h"
#include "core/memory_stream.h"
#include "core/tile_axes.h"

namespace zv::j2k {

namespace {

// Number of significant bits of the largest sample, at least 1.
OPJ_UINT32 significantBits(const OPJ_INT32* data, size_t count) {
  OPJ_INT32 largest = 0;
  for (size_t i = 0; i < count; ++i) largest = std::max(largest, data[i]);
  OPJ_UINT32 bits = 1;
  while (bits < 31 && (largest >> bits) != 0) ++bits;
  return bits;
}

// Without -C the codestream names its maker and the library's version.
void applyComment(EncoderOptions& o) {
  if (o.hasComment) return;
  o.hasComment = true;
  o.comment = formatText("%s%s", "Created by opjbridge version ", opj_version());
}

// Precincts marked as defined without sizes mean the largest precinct at
// every resolution; the library wants the sizes spelt out.
void spellOutDefaultPrecincts(opj_cparameters_t& p) {
  if (!(p.csty & 0x01) || p.res_spec > 0) return;
  const int n = std::clamp(p.numresolution, 1, OPJ_J2K_MAXRLVLS);
  for (int r = 0; r < n; ++r) {
    p.prcw_init[r] = 1 << 15;
    p.prch_init[r] = 1 << 15;
  }
  p.res_spec = n;
}

}  // namespace

ImagePtr javaImageToJ2KImage(const EncoderOptions& o, const JavaPixels& px) {
  const opj_cparameters_t& p = o.parameters;
  if (px.width < 1 || px.height < 1) return nullptr;
  const bool colour = px.depth > 16;
  const OPJ_UINT32 components = colour ? 3 : 1;
  const long long dx = p.subsampling_dx, dy = p.subsampling_dy;
  // Colour samples lie on the same grid as gray ones: width x height
  // samples, on every dx-th (dy-th) position of the reference grid. A
  // component's samples start at the first multiple of dx at or after the
  // image offset, so the image ends one position after its last sample:
  // then the component holds every sample also when the offset is not a
  // multiple of dx (x0 + (width - 1) * dx + 1 would leave it a column short).
  const long long x0 = p.image_offset_x0, y0 = p.image_offset_y0;
  if (dx < 1 || dy < 1 || x0 < 0 || y0 < 0) return nullptr;
  const long long x1 = (ceilDiv(x0, dx) + px.width - 1LL) * dx + 1;
  const long long y1 = (ceilDiv(y0, dy) + px.height - 1LL) * dy + 1;
  if (x1 > INT_MAX || y1 > INT_MAX) return nullptr;

  opj_image_cmptparm_t parts[3];
  std::memset(parts, 0, sizeof parts);
  for (OPJ_UINT32 k = 0; k < components; ++k) {
    parts[k].dx = static_cast<OPJ_UINT32>(dx);
    parts[k].dy = static_cast<OPJ_UINT32>(dy);
    parts[k].w = static_cast<OPJ_UINT32>(px.width);
    parts[k].h = static_cast<OPJ_UINT32>(px.height);
    parts[k].x0 = static_cast<OPJ_UINT32>(x0);
    parts[k].y0 = static_cast<OPJ_UINT32>(y0);
    parts[k].prec = colour ? 8 : static_cast<OPJ_UINT32>(std::max(px.depth, 1));
    parts[k].sgnd = 0;
  }
  ImagePtr image(opj_image_create(components, parts, colour ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY));
  if (!image) return nullptr;
  image->x0 = static_cast<OPJ_UINT32>(x0);
  image->y0 = static_cast<OPJ_UINT32>(y0);
  image->x1 = static_cast<OPJ_UINT32>(x1);
  image->y1 = static_cast<OPJ_UINT32>(y1);

  const size_t count = static_cast<size_t>(px.width) * static_cast<size_t>(px.height);
  for (OPJ_UINT32 k = 0; k < components; ++k) std::fill_n(image->comps[k].data, count, 0);
  if (px.depth == 24 && px.image24) {
    const size_t n = std::min(count, px.image24Length);
    for (OPJ_UINT32 k = 0; k < 3; ++k) {
      OPJ_INT32* out = image->comps[k].data;
      for (size_t i = 0; i < n; ++i) out[i] = static_cast<OPJ_INT32>((px.image24[i] >> (8 * k)) & 0xff);
    }
  } else if (px.depth == 8 && px.image8) {
    const size_t n = std::min(count, px.image8Length);
    for (size_t i = 0; i < n; ++i) image->comps[0].data[i] = px.image8[i];
  } else if (px.depth == 16 && px.image16) {
    const size_t n = std::min(count, px.image16Length);
    for (size_t i = 0; i < n; ++i) image->comps[0].data[i] = px.image16[i];
  }
  OPJ_UINT32 widest = 1;
  for (OPJ_UINT32 k = 0; k < components; ++k) {
    image->comps[k].prec = significantBits(image->comps[k].data, count);
    widest = std::max(widest, image->comps[k].prec);
  }
  // The colour transform is lossless only over components of one precision.
  if (components == 3) {
    for (OPJ_UINT32 k = 0; k < components; ++k) image->comps[k].prec = widest;
  }
  return image;
}

int allowedResolutions(const opj_cparameters_t& p, const opj_image_t& image) {
  // The library wants tiles (on the reference grid) of at least
  // 2^(resolutions - 1) in both directions.
  const long long tw = p.tile_size_on ? p.cp_tdx : static_cast<long long>(image.x1) - p.cp_tx0;
  const long long th = p.tile_size_on ? p.cp_tdy : static_cast<long long>(image.y1) - p.cp_ty0;
  const long long side = std::min(tw, th);
  int n = 1;
  while (n < 32 && (side >> n) != 0) ++n;
  return n;
}

bool encodeWithLibrary(EncoderOptions& o, opj_image_t& image, OutputBuffer& out, Report& report, bool indexed) {
  CodecPtr codec(opj_create_compress(o.codestreamFormat == 1 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  if (!codec) return false;
  routeLibraryMessages(codec.get(), report);
  o.bindToParameters();
  if (!opj_setup_encoder(codec.get(), &o.parameters, &image)) return false;
  if (indexed) prepareIndexedEncoding(codec.get());
  StreamPtr stream = makeOutputStream(out);
  if (!stream) return false;
  if (!opj_start_compress(codec.get(), &image, stream.get())) return false;
  if (!opj_encode(codec.get(), stream.get())) return false;
  return opj_end_compress(codec.get(), stream.get()) != OPJ_FALSE;
}

namespace {

// Holds the texts of one attempt, to pass on in order or to drop.
class HeldReport : public Report {
 public:
  void out(const std::string& t) override { held_.emplace_back(&Report::out, t); }
  void err(const std::string& t) override { held_.emplace_back(&Report::err, t); }
  void logMessage(const std::string& t) override { held_.emplace_back(&Report::logMessage, t); }
  void logError(const std::string& t) override { held_.emplace_back(&Report::logError, t); }
  void passOn(Report& to) const {
    for (const auto& [channel, text] : held_) (to.*channel)(text);
  }

 private:
  std::vector<std::pair<void (Report::*)(const std::string&), std::string>> held_;
};

}  // namespace

EncodePlan planEncoding(int argc, const char* const* argv, Report& report) {
  EncodePlan plan;
  if (parseEncoderOptions(argc, argv, plan.options, report) != 0) return plan;
  applyCinemaBaseSettings(plan.options);
  applyComment(plan.options);
  plan.ok = true;
  return plan;
}

namespace {

// The array the depth selects must hold the whole image.
bool pixelsPresent(const JavaPixels& px, Report& report) {
  const char* name = nullptr;
  size_t length = 0;
  switch (px.depth) {
    case 8:
      name = "image8";
      length = px.image8 ? px.image8Length : 0;
      break;
    case 16:
      name = "image16";
      length = px.image16 ? px.image16Length : 0;
      break;
    case 24:
      name = "image24";
      length = px.image24 ? px.image24Length : 0;
      break;
    default:
      return true;  // no array is read: the samples are 0
  }
  if (px.width < 1 || px.height < 1) return true;  // the image is refused as it is built
  const size_t needed = static_cast<size_t>(px.width) * static_cast<size_t>(px.height);
  if (length >= needed) return true;
  report.logError(formatText("runEncoder(): \"%s\" holds %zu samples; the image has %zu\n", name, length, needed));
  return false;
}

EncodeResult failed(Report& report) {
  report.err("failed to encode image\n");
  return {};
}

// Decodes the written stream with the library; for a lossless encode,
// compares it with the image made afresh from the pixels (the library may
// have transformed the encoded one in place). Empty when all is well, else
// the logError text.
std::string checkWritten(const EncoderOptions& o, const JavaPixels& pixels, const std::vector<uint8_t>& codestream) {
  CollectingReport check;
  DecoderOptions d;
  ImagePtr decoded = decodeCodestream(codestream.data(), codestream.size(),
                                      o.codestreamFormat == 1 ? kFormatJp2 : kFormatJ2k, d.parameters, check);
  if (!decoded) {
    return "runEncoder(): the codestream written cannot be decoded: " + check.errors +
           (check.errors.empty() || check.errors.back() != '\n' ? "\n" : "");
  }
  if (!encodesLosslessly(o.parameters)) return {};
  const ImagePtr given = javaImageToJ2KImage(o, pixels);
  if (!given) return "runEncoder(): the image could not be made again to check the codestream\n";
  return lostSamples(*decoded, *given, o.parameters);
}

}  // namespace

ImagePtr prepareEncoding(EncodePlan& plan, const JavaPixels& pixels, Report& report) {
  EncoderOptions& o = plan.options;
  if (!pixelsPresent(pixels, report)) {
    report.err("Unable to load image\n");
    return nullptr;
  }
  ImagePtr image = javaImageToJ2KImage(o, pixels);
  if (!image) {
    report.err("Unable to load image\n");
    return nullptr;
  }
  opj_cparameters_t& p = o.parameters;
  p.tcp_mct = image->numcomps == 3 ? 1 : 0;
  applyCinemaProfile(o, *image, report);
  p.rsiz = cinemaCapabilities(o);
  const int allowed = allowedResolutions(p, *image);
  if (!o.resolutionsGiven && p.numresolution > allowed) {
    report.logMessage(formatText("runEncoder(): the image is too small for %d resolutions; encoding it with %d\n",
                                 p.numresolution, allowed));
    p.numresolution = allowed;
  }
  spellOutDefaultPrecincts(p);
  return image;
}

namespace {

// With every pass terminated, whether a code-block would overflow the
// library's buffer depends on how many passes its samples take. The library
// counts them in an encode without termination (which codes into the same
// buffers safely): one layer with every pass, no progression changes or
// tile-parts (which may leave packets out), the other settings as given.
std::string probeTerminatedPasses(const EncoderOptions& o, const JavaPixels& pixels) {
  EncoderOptions probe = o;
  opj_cparameters_t& q = probe.parameters;
  q.mode &= ~0x04;
  q.tcp_numlayers = 1;
  q.tcp_rates[0] = 0;
  q.cp_disto_alloc = 1;
  q.cp_fixed_quality = 0;
  q.cp_fixed_alloc = 0;
  probe.fixedAllocation = false;
  q.numpocs = 0;
  q.tp_on = 0;
  probe.codestreamFormat = 0;
  ImagePtr image = javaImageToJ2KImage(probe, pixels);
  OutputBuffer out;
  CollectingReport quiet;
  std::vector<BlockContribution> blocks;
  std::string error;
  if (!image || !encodeWithLibrary(probe, *image, out, quiet, false) ||
      !listCodeBlocks(out.bytes().data(), out.bytes().size(), blocks, error)) {
    return "runEncoder(): with every coding pass terminated (-M 4) the code-blocks' passes could not be counted; "
           "some are small enough to overflow the library's buffer (-t, -n, -c, -b)\n";
  }
  return terminatedPassOverflow(o.parameters, blocks);
}

}  // namespace

EncodeResult encodeImage(EncodePlan& plan, const JavaPixels& pixels, Report& report) {
  EncoderOptions& o = plan.options;
  report.err("\n");
  ImagePtr image = prepareEncoding(plan, pixels, report);
  if (!image) return {};
  const opj_cparameters_t& p = o.parameters;
  std::string breach = encodingLimitBreach(p, *image);
  if (breach.empty() && terminatedPassesMayOverflow(p, *image)) breach = probeTerminatedPasses(o, pixels);
  if (!breach.empty()) {
    report.logError(breach);
    return failed(report);
  }

  // The packet-length segments the index is read from take room from the
  // library's output budget. A stream that fits only without them is encoded
  // again from samples taken afresh (the library transforms them in place);
  // the failed attempt's texts are dropped.
  EncodeResult result;
  OutputBuffer out;
  HeldReport attempt;
  bool encoded = encodeWithLibrary(o, *image, out, attempt, true);
  if (!encoded) {
    image = javaImageToJ2KImage(o, pixels);
    out = OutputBuffer();
    attempt = HeldReport();
    encoded = image && encodeWithLibrary(o, *image, out, attempt, false);
    result.retriedWithoutIndex = encoded;
  }
  attempt.passOn(report);
  report.out("C: after opj_encode_with_info\n");
  if (!encoded) return failed(report);
  std::vector<uint8_t>& codestream = out.bytes();

  IndexedEncoding encoding{o.parameters, *image, o.codestreamFormat == 1, codestream};
  CodestreamIndex index = buildCodestreamIndex(encoding, report);
  if (result.retriedWithoutIndex && !index.built) {
    report.logMessage("runEncoder(): the codestream fits only without packet lengths; it has no index\n");
  }

  // What the library wrote with settings where it has been seen to lose
  // samples or to write streams no decoder reads is decoded, and a lossless
  // stream compared with the image, before it is returned.
  if (decodeBeforeReturning(p, *image, index.built)) {
    const std::string fault = checkWritten(o, pixels, codestream);
    if (!fault.empty()) {
      report.logError(fault);
      return failed(report);
    }
  }

  if (!o.indexFile.empty() && writeTextIndex(index, o.indexFile, report) != 0) {
    report.printErr("Failed to output index file into [%s]\n", o.indexFile.c_str());
  }
  if (!o.outputFile.empty()) {
    switch (writeWholeFile(o.outputFile, codestream)) {
      case FileResult::kOk:
        break;
      case FileResult::kOpenFailed:
        report.printErr("failed to open [%s] for writing\n", o.outputFile.c_str());
        return {};
      default:
        report.printErr("runEncoder(): could not write all of [%s]\n", o.outputFile.c_str());
        return {};
    }
    report.printOut("Generated outfile [%s]\n", o.outputFile.c_str());
  }
  result.ok = true;
  result.codestream.swap(codestream);
  result.indexed = index.built;
  result.index.swap(index.packed);
  return result;
}

}  // namespace zv::j2k
