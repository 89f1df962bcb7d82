#include "core/j2k_decoder.h"

#include <algorithm>
#include <vector>

#include "core/file_io.h"
#include "core/image_writers.h"
#include "core/sample_transfer.h"
#include "byte_order.h"
#include "codestream_layout.h"
#include "coding_params.h"

namespace zv::j2k {

CodestreamDecoder::CodestreamDecoder(const uint8_t* bytes, size_t size, int format, opj_dparameters_t& parameters,
                                     Report& report)
    : view_{bytes, size, 0} {
  codec_.reset(opj_create_decompress(format == kFormatJp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  if (!codec_) return;
  routeLibraryMessages(codec_.get(), report);
  if (!opj_setup_decoder(codec_.get(), &parameters)) return;
  stream_ = makeInputStream(view_);
  if (!stream_) return;
  opj_image_t* raw = nullptr;
  const bool read = opj_read_header(stream_.get(), codec_.get(), &raw) != OPJ_FALSE;
  image_.reset(raw);
  // The whole image as the decode area: only then does the library size a
  // reduced image by its own grid (511 samples from 1, halved, are 255).
  if (!read || !opj_set_decode_area(codec_.get(), raw, 0, 0, 0, 0)) image_.reset();
}

ImagePtr CodestreamDecoder::decode() {
  if (!image_) return nullptr;
  ImagePtr image = std::move(image_);
  if (!opj_decode(codec_.get(), stream_.get(), image.get()) || !opj_end_decompress(codec_.get(), stream_.get()))
    return nullptr;
  if (image->numcomps == 0) return nullptr;
  for (OPJ_UINT32 k = 0; k < image->numcomps; ++k) {
    if (!image->comps[k].data) return nullptr;
  }
  return image;
}

ImagePtr decodeCodestream(const uint8_t* bytes, size_t size, int format, opj_dparameters_t& parameters,
                          Report& report) {
  return CodestreamDecoder(bytes, size, format, parameters, report).decode();
}

const char* targetName(TargetArray target) {
  switch (target) {
    case TargetArray::kImage8:
      return "image8";
    case TargetArray::kImage16:
      return "image16";
    case TargetArray::kImage24:
      return "image24";
    default:
      return "none";
  }
}

size_t OutputLengths::of(TargetArray target) const {
  switch (target) {
    case TargetArray::kImage8:
      return image8;
    case TargetArray::kImage16:
      return image16;
    case TargetArray::kImage24:
      return image24;
    default:
      return 0;
  }
}

DeclaredImage declaredImage(const opj_image_t& header) {
  DeclaredImage d;
  d.x0 = header.x0;
  d.y0 = header.y0;
  d.x1 = header.x1;
  d.y1 = header.y1;
  for (OPJ_UINT32 k = 0; k < header.numcomps && header.comps; ++k) {
    d.components.push_back({header.comps[k].dx, header.comps[k].dy});
  }
  d.precision0 = header.numcomps && header.comps ? header.comps[0].prec : 0;
  return d;
}

std::string readDeclaredImage(const uint8_t* bytes, size_t size, DeclaredImage& image) {
  if (!bytes) return "there is no codestream";
  try {
    const MarkerSegment siz = findSizSegment(bytes, size);
    const ImageGrid grid = readImageGrid(bytes, {siz});
    image = DeclaredImage{};
    image.x0 = grid.x0;
    image.y0 = grid.y0;
    image.x1 = grid.x1;
    image.y1 = grid.y1;
    for (const ComponentGrid& c : grid.components) image.components.push_back({c.dx, c.dy});
    image.precision0 = grid.components[0].precision;
    image.tiles = uint64_t{grid.tilesWide} * grid.tilesHigh;
    image.streamBytes = size;
    return {};
  } catch (const StreamError& e) {
    return e.what();
  }
}

TargetArray targetOf(const DeclaredImage& image) {
  if (image.components.size() == 3) return TargetArray::kImage24;
  return image.precision0 > 8 ? TargetArray::kImage16 : TargetArray::kImage8;
}

namespace {

uint64_t ceilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// The extent of a component's samples at reduction r as the library sizes
// its decoded image: the component's bounds on its own grid (its bounds on
// the reference grid divided by the subsampling, rounded up), each divided
// by 2^r, rounded up.
uint64_t extent(uint64_t low, uint64_t high, uint64_t step, int reduce) {
  const uint64_t scale = uint64_t{1} << reduce;
  const uint64_t a = ceilDiv(ceilDiv(low, step), scale), b = ceilDiv(ceilDiv(high, step), scale);
  return b > a ? b - a : 0;
}

std::string plural(uint64_t n, const char* what) {
  return formatText("%llu %s", static_cast<unsigned long long>(n), what);
}

}  // namespace

uint64_t componentSamples(const DeclaredImage& image, size_t k, int reduce) {
  const DeclaredImage::Component& c = image.components[k];
  if (c.dx == 0 || c.dy == 0) return 0;
  // Extents are below 2^32: divided by 2^40 every one is 0 or 1.
  reduce = std::clamp(reduce, 0, 40);
  return extent(image.x0, image.x1, c.dx, reduce) * extent(image.y0, image.y1, c.dy, reduce);
}

std::string checkImageSize(const DeclaredImage& image, int reduce, const OutputLengths& lengths) {
  if (image.components.empty()) return "decodeImage(): the header describes no component\n";
  const TargetArray target = targetOf(image);
  const uint64_t length = lengths.of(target);
  uint64_t total = 0;
  for (size_t k = 0; k < image.components.size(); ++k) {
    const uint64_t samples = componentSamples(image, k, reduce);
    if (samples > length) {
      return formatText("decodeImage(): \"%s\" holds %s; component %zu of the image has %s\n", targetName(target),
                        plural(length, "elements").c_str(), k, plural(samples, "samples").c_str());
    }
    total += samples;
  }
  if (total > kComponentsPerOutput * length) {
    return formatText("decodeImage(): the image's %zu components hold %s, more than %llu times the %s of \"%s\"\n",
                      image.components.size(), plural(total, "samples").c_str(),
                      static_cast<unsigned long long>(kComponentsPerOutput), plural(length, "elements").c_str(),
                      targetName(target));
  }
  const uint64_t tileComponents = image.tiles * image.components.size();
  uint64_t allowed = std::max(kMinTileComponents, total / kSamplesPerTileComponent);
  if (reduce > 0 && image.tiles * kBytesPerTile <= image.streamBytes) {
    uint64_t whole = 0;
    for (size_t k = 0; k < image.components.size(); ++k) whole += componentSamples(image, k, 0);
    allowed = std::max(allowed, whole / kSamplesPerTileComponent);
  }
  if (tileComponents > allowed) {
    return formatText("decodeImage(): the image's %s are too many for its %s\n",
                      plural(tileComponents, "tile-components").c_str(), plural(total, "decoded samples").c_str());
  }
  return {};
}

namespace {

int16_t low16(int value) { return static_cast<int16_t>(static_cast<uint16_t>(value & 0xffff)); }

void writeImageFile(const DecoderOptions& o, const opj_image_t& image, Report& report) {
  int result = 1;
  switch (o.outputFormat) {
    case kFormatPnm:
      result = writePnmImage(image, o.outputFile, report);
      break;
    case kFormatPgx:
      result = writePgxImage(image, o.outputFile, report);
      break;
    case kFormatBmp:
      result = writeBmpImage(image, o.outputFile, report);
      break;
    default:
      return;  // TIF, RAW and TGA names are accepted, nothing is written
  }
  if (result == 0) {
    report.printOut("Generated Outfile %s\n", o.outputFile.c_str());
  } else {
    report.printOut("Outfile %s not generated\n", o.outputFile.c_str());
  }
}

// Reads the header, refuses an image that does not fit, decodes the rest.
ImagePtr decodeChecked(const uint8_t* bytes, size_t size, int format, DecoderPlan& plan, const OutputLengths& lengths,
                       Report& report) {
  // The size the SIZ segment declares is checked before the library reads
  // the header (it keeps coding parameters for every tile from there on),
  // and the header's image as the library read it before anything is decoded.
  DeclaredImage declared;
  const std::string unread = readDeclaredImage(bytes, size, declared);
  if (!unread.empty()) {
    report.logError("decodeImage(): no image size to check: " + unread + "\n");
    return nullptr;
  }
  const std::string declaredRefusal = checkImageSize(declared, plan.reduce, lengths);
  if (!declaredRefusal.empty()) {
    report.logError(declaredRefusal);
    return nullptr;
  }
  CodestreamDecoder decoder(bytes, size, format, plan.options.parameters, report);
  if (!decoder.header()) return nullptr;
  const std::string refusal = checkImageSize(declaredImage(*decoder.header()), plan.reduce, lengths);
  if (!refusal.empty()) {
    report.logError(refusal);
    return nullptr;
  }
  return decoder.decode();
}

}  // namespace

DecoderPlan planDecoding(int argc, const char* const* argv, const DecoderFields& fields, Report& report) {
  DecoderPlan plan;
  if (parseDecoderOptions(argc, argv, plan.options, report) != 0) {
    plan.status = -1;
    return plan;
  }
  plan.reduce = low16(fields.skippedResolutions);
  plan.mode = low16(fields.forceSignedOrUnsigned);
  return plan;
}

DecodeResult decodeImage(DecoderPlan& plan, const uint8_t* bytes, size_t size, const OutputLengths& lengths,
                         Report& report) {
  DecoderOptions& o = plan.options;
  DecodeResult result;
  report.err("\n");
  if (plan.reduce < 0) {
    report.logError(formatText("runDecoder(): skippedResolutions is negative (%d)\n", plan.reduce));
    report.err("ERROR -> j2k_to_image: failed to decode image!\n");
    return result;
  }
  o.parameters.cp_reduce = static_cast<OPJ_UINT32>(plan.reduce);

  ImagePtr image;
  if (!plan.readsCompressedStream()) {
    std::vector<uint8_t> file;
    if (readWholeFile(o.inputFile, file) != FileResult::kOk) {
      report.printErr("ERROR -> failed to open %s for reading\n", o.inputFile.c_str());
      return result;
    }
    if (o.inputFormat == kFormatJpt) {
      report.logError("runDecoder(): JPT streams are not supported by this version of the JPEG 2000 library\n");
    } else {
      image = decodeChecked(file.data(), file.size(), o.inputFormat, plan, lengths, report);
    }
  } else {
    image = decodeChecked(bytes, size, kFormatJ2k, plan, lengths, report);
  }
  if (!image) {
    report.err("ERROR -> j2k_to_image: failed to decode image!\n");
    return result;
  }

  if (!o.outputFile.empty()) writeImageFile(o, *image, report);
  report.out("C: checking thresholds\n");
  const opj_image_comp_t& c0 = image->comps[0];
  result.isSigned = plan.mode == -1 ? c0.sgnd != 0 : plan.mode != 0;
  result.target = targetOf(declaredImage(*image));
  result.count = static_cast<size_t>(c0.w) * static_cast<size_t>(c0.h);
  if (result.count > lengths.of(result.target)) {
    // The header promised less than the library decoded: nothing is stored.
    report.logError(formatText("decodeImage(): \"%s\" holds %zu elements; the decoded image has %zu\n",
                               targetName(result.target), lengths.of(result.target), result.count));
    result.target = TargetArray::kNone;
    return result;
  }
  result.image = std::move(image);
  return result;
}

void storeDecodedImage(const DecodeResult& result, void* array, size_t length, Report& report) {
  if (!result.image || result.target == TargetArray::kNone || length < result.count) return;
  const opj_image_t& image = *result.image;
  const opj_image_comp_t& c0 = image.comps[0];
  const size_t count = result.count;
  switch (result.target) {
    case TargetArray::kImage24:
      report.printOut("C: transfering image24: %zu int to Java pointer=%p\n", count * 3, array);
      transferImage24(image, result.isSigned, static_cast<int32_t*>(array), count);
      return;
    case TargetArray::kImage16: {
      report.printOut("C: before transfering a %d bpp image to java (length = %zu)\n", static_cast<int>(c0.prec),
                      count);
      const SampleRange r = shortRange(result.isSigned);
      report.printOut("C: min target Value = %d, max target Value = %d\n", r.lowest, r.highest);
      report.printOut("C: transfering %zu shorts to Java image16 pointer = %p\n", count, array);
      transferImage16(c0, result.isSigned, static_cast<int16_t*>(array), count, report);
      report.out("C: image16 completely filled\n");
      return;
    }
    case TargetArray::kImage8:
      report.printOut("C: before transfering a %d bpp image to java (length = %zu)\n", static_cast<int>(c0.prec),
                      count);
      transferImage8(c0, result.isSigned, static_cast<int8_t*>(array), count);
      report.out("C: image8 transfered to Java\n");
      return;
    default:
      return;
  }
}

}  // namespace zv::j2k
