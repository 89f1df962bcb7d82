#include "core/j2k_decoder.h"

#include <vector>

#include "core/file_io.h"
#include "core/image_writers.h"
#include "core/memory_stream.h"
#include "core/sample_transfer.h"

namespace zv::j2k {

ImagePtr decodeCodestream(const uint8_t* bytes, size_t size, int format, opj_dparameters_t& parameters,
                          Report& report) {
  CodecPtr codec(opj_create_decompress(format == kFormatJp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  if (!codec) return nullptr;
  routeLibraryMessages(codec.get(), report);
  if (!opj_setup_decoder(codec.get(), &parameters)) return nullptr;
  InputView view{bytes, size, 0};
  StreamPtr stream = makeInputStream(view);
  if (!stream) return nullptr;
  opj_image_t* raw = nullptr;
  if (!opj_read_header(stream.get(), codec.get(), &raw)) {
    opj_image_destroy(raw);
    return nullptr;
  }
  ImagePtr image(raw);
  if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
    return nullptr;
  if (image->numcomps == 0) return nullptr;
  for (OPJ_UINT32 k = 0; k < image->numcomps; ++k) {
    if (!image->comps[k].data) return nullptr;
  }
  return image;
}

namespace {

int16_t low16(int value) { return static_cast<int16_t>(static_cast<uint16_t>(value & 0xffff)); }

// Says why an output array cannot be used; true when it can.
bool fits(const char* name, size_t length, size_t needed, Report& report) {
  if (length >= needed) return true;
  report.logError(formatText("runDecoder(): \"%s\" holds %zu elements; the decoded image has %zu\n", name, length,
                             needed));
  return false;
}

void missing(const char* name, Report& report) {
  report.logError(formatText("runDecoder(): the elements of \"%s\" could not be had\n", name));
}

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

void transferToJava(const opj_image_t& image, bool isSigned, DecoderPeer& peer, Report& report) {
  const opj_image_comp_t& c0 = image.comps[0];
  const size_t count = static_cast<size_t>(c0.w) * static_cast<size_t>(c0.h);
  if (image.numcomps == 3) {
    const bool pinned = peer.withImage24([&](int32_t* out, size_t length) {
      report.printOut("C: transfering image24: %zu int to Java pointer=%p\n", count * 3, static_cast<void*>(out));
      if (fits("image24", length, count, report)) transferImage24(image, isSigned, out, count);
    });
    if (!pinned) missing("image24", report);
    return;
  }
  report.printOut("C: before transfering a %d bpp image to java (length = %zu)\n", static_cast<int>(c0.prec), count);
  if (c0.prec > 8) {
    const bool pinned = peer.withImage16([&](int16_t* out, size_t length) {
      const SampleRange r = shortRange(isSigned);
      report.printOut("C: min target Value = %d, max target Value = %d\n", r.lowest, r.highest);
      report.printOut("C: transfering %zu shorts to Java image16 pointer = %p\n", count, static_cast<void*>(out));
      if (!fits("image16", length, count, report)) return;
      transferImage16(c0, isSigned, out, count, report);
      report.out("C: image16 completely filled\n");
    });
    if (!pinned) missing("image16", report);
    return;
  }
  const bool pinned = peer.withImage8([&](int8_t* out, size_t length) {
    if (!fits("image8", length, count, report)) return;
    transferImage8(c0, isSigned, out, count);
    report.out("C: image8 transfered to Java\n");
  });
  if (!pinned) missing("image8", report);
}

}  // namespace

int runDecoder(int argc, const char* const* argv, const DecoderFields& fields, DecoderPeer& peer, Report& report) {
  DecoderOptions o;
  if (parseDecoderOptions(argc, argv, o, report) != 0) return -1;
  const int reduce = low16(fields.skippedResolutions);
  const int mode = low16(fields.forceSignedOrUnsigned);
  report.err("\n");

  if (reduce < 0) {
    report.logError(formatText("runDecoder(): skippedResolutions is negative (%d)\n", reduce));
    report.err("ERROR -> j2k_to_image: failed to decode image!\n");
    return 1;
  }
  o.parameters.cp_reduce = static_cast<OPJ_UINT32>(reduce);

  ImagePtr image;
  if (!o.inputFile.empty()) {
    std::vector<uint8_t> bytes;
    if (readWholeFile(o.inputFile, bytes) != FileResult::kOk) {
      report.printErr("ERROR -> failed to open %s for reading\n", o.inputFile.c_str());
      return 1;
    }
    if (o.inputFormat == kFormatJpt) {
      report.logError("runDecoder(): JPT streams are not supported by this version of the JPEG 2000 library\n");
    } else {
      image = decodeCodestream(bytes.data(), bytes.size(), o.inputFormat, o.parameters, report);
    }
  } else {
    peer.withCompressedStream([&](const uint8_t* bytes, size_t size) {
      image = decodeCodestream(bytes, size, kFormatJ2k, o.parameters, report);
    });
  }
  if (!image) {
    report.err("ERROR -> j2k_to_image: failed to decode image!\n");
    return 1;
  }

  if (!o.outputFile.empty()) writeImageFile(o, *image, report);
  report.out("C: checking thresholds\n");
  const bool isSigned = mode == -1 ? image->comps[0].sgnd != 0 : mode != 0;
  transferToJava(*image, isSigned, peer, report);
  return 1;
}

}  // namespace zv::j2k
