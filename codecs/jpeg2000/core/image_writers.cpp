#include "core/image_writers.h"

#include <cstdint>

#include "core/file_io.h"

namespace zv::j2k {

namespace {

void put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  put16(b, v & 0xffff);
  put16(b, v >> 16);
}
void putText(std::vector<uint8_t>& b, const std::string& text) { b.insert(b.end(), text.begin(), text.end()); }

bool sameGeometry(const opj_image_comp_t& a, const opj_image_comp_t& b) {
  return a.dx == b.dx && a.dy == b.dy && a.prec == b.prec && a.w == b.w && a.h == b.h;
}

// Three components that can be shown as one colour image.
bool isColour(const opj_image_t& image) {
  return image.numcomps == 3 && sameGeometry(image.comps[0], image.comps[1]) &&
         sameGeometry(image.comps[0], image.comps[2]);
}

bool hasSamples(const opj_image_comp_t& c) { return c.data != nullptr || c.w == 0 || c.h == 0; }

uint8_t byteAt(const opj_image_comp_t& c, size_t i) {
  return sampleToByte(c.data[i], static_cast<int>(c.prec), c.sgnd != 0);
}

int writeAll(const std::vector<ImageFile>& files, Report& report) {
  if (files.empty()) return 1;
  for (const ImageFile& f : files) {
    if (writeWholeFile(f.name, f.bytes) != FileResult::kOk) {
      report.printErr("ERROR -> failed to open %s for writing\n", f.name.c_str());
      return 1;
    }
  }
  return 0;
}

// The folder part of a name (with its last separator), and the rest.
void splitPath(const std::string& name, std::string& folder, std::string& file) {
  const size_t slash = name.find_last_of("/\\");
  folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  file = slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

uint8_t sampleToByte(int sample, int precision, bool isSigned) {
  long long v = sample;
  if (isSigned && precision >= 1 && precision <= 32) v += 1LL << (precision - 1);
  const int s = precision > 8 ? precision - 8 : 0;
  if (s == 0) return static_cast<uint8_t>(v & 0xff);
  long long rounded = (v >> s) + ((v >> (s - 1)) & 1);
  if (rounded > 255) rounded = 255;
  return static_cast<uint8_t>(rounded & 0xff);
}

std::vector<ImageFile> layOutBmp(const opj_image_t& image, const std::string& name, Report& report) {
  if (image.numcomps == 0) return {};
  const opj_image_comp_t& c0 = image.comps[0];
  const bool colour = isColour(image);
  const int shown = colour ? 3 : 1;
  for (int k = 0; k < shown; ++k) {
    if (!hasSamples(image.comps[k])) return {};
  }
  const uint64_t w = c0.w, h = c0.h;
  const uint64_t row = colour ? (3 * w + 3) / 4 * 4 : (w + 3) / 4 * 4;
  const uint64_t header = colour ? 54 : 1078;
  if (header + row * h > UINT32_MAX || w > INT32_MAX || h > INT32_MAX) {
    report.printErr("writeBmpImage(): %llu x %llu is too large for a BMP file\n", static_cast<unsigned long long>(w),
                    static_cast<unsigned long long>(h));
    return {};
  }
  for (int k = 0; k < shown; ++k) {
    if (image.comps[k].prec > 8) {
      report.printOut("BMP CONVERSION: Truncating component %d from %d bits to 8 bits\n", k,
                      static_cast<int>(image.comps[k].prec));
    }
  }

  ImageFile file{name, {}};
  std::vector<uint8_t>& b = file.bytes;
  b.reserve(static_cast<size_t>(header + row * h));
  putText(b, "BM");
  put32(b, static_cast<uint32_t>(header + row * h));
  put32(b, 0);
  put32(b, static_cast<uint32_t>(header));
  put32(b, 40);
  put32(b, static_cast<uint32_t>(w));
  put32(b, static_cast<uint32_t>(h));
  put16(b, 1);
  put16(b, colour ? 24 : 8);
  put32(b, 0);
  put32(b, static_cast<uint32_t>(row * h));
  put32(b, 7834);
  put32(b, 7834);
  put32(b, colour ? 0 : 256);
  put32(b, colour ? 0 : 256);
  if (!colour) {
    for (uint32_t i = 0; i < 256; ++i) {
      const uint8_t entry[4] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
      b.insert(b.end(), entry, entry + 4);
    }
  }
  const uint64_t used = colour ? 3 * w : w;
  for (uint64_t y = h; y-- > 0;) {
    for (uint64_t x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y * w + x);
      if (colour) {
        b.push_back(byteAt(image.comps[2], i));
        b.push_back(byteAt(image.comps[1], i));
        b.push_back(byteAt(image.comps[0], i));
      } else {
        b.push_back(byteAt(c0, i));
      }
    }
    b.insert(b.end(), static_cast<size_t>(row - used), 0);
  }
  return {file};
}

std::vector<ImageFile> layOutPgx(const opj_image_t& image, const std::string& name, Report& report) {
  if (name.size() < 4 || name[name.size() - 4] != '.') {
    report.err("ERROR -> Impossible happen.");
    return {};
  }
  const std::string base = name.substr(0, name.size() - 4);
  std::vector<ImageFile> files;
  for (OPJ_UINT32 k = 0; k < image.numcomps; ++k) {
    const opj_image_comp_t& c = image.comps[k];
    if (!hasSamples(c)) return {};
    ImageFile f;
    f.name = image.numcomps == 1 ? base + ".pgx" : base + formatText("-%u.pgx", k);
    putText(f.bytes, formatText("PG ML %c %d %d %d\n", c.sgnd ? '-' : '+', static_cast<int>(c.prec),
                                static_cast<int>(c.w), static_cast<int>(c.h)));
    const int width = c.prec <= 8 ? 1 : c.prec <= 16 ? 2 : 4;
    const size_t count = static_cast<size_t>(c.w) * c.h;
    f.bytes.reserve(f.bytes.size() + count * static_cast<size_t>(width));
    for (size_t i = 0; i < count; ++i) {
      const uint32_t v = static_cast<uint32_t>(c.data[i]);
      for (int byte = width - 1; byte >= 0; --byte) f.bytes.push_back(static_cast<uint8_t>(v >> (8 * byte)));
    }
    files.push_back(std::move(f));
  }
  return files;
}

std::vector<ImageFile> layOutPnm(const opj_image_t& image, const std::string& name, Report& report) {
  if (image.numcomps == 0) return {};
  const char s = name.size() >= 2 ? name[name.size() - 2] : '\0';
  const bool grayName = s == 'g' || s == 'G';
  auto maxValue = [](const opj_image_comp_t& c) { return c.prec > 8 ? 255 : (1 << c.prec) - 1; };
  auto truncating = [&report](OPJ_UINT32 k, const opj_image_comp_t& c) {
    if (c.prec > 8) {
      report.printOut("PNM CONVERSION: Truncating component %u from %d bits to 8 bits\n", k, static_cast<int>(c.prec));
    }
  };

  if (isColour(image) && !grayName) {
    const opj_image_comp_t& c0 = image.comps[0];
    for (OPJ_UINT32 k = 0; k < 3; ++k) {
      if (!hasSamples(image.comps[k])) return {};
      truncating(k, image.comps[k]);
    }
    ImageFile f{name, {}};
    putText(f.bytes, formatText("P6\n%d %d\n%d\n", static_cast<int>(c0.w), static_cast<int>(c0.h), maxValue(c0)));
    const size_t count = static_cast<size_t>(c0.w) * c0.h;
    f.bytes.reserve(f.bytes.size() + 3 * count);
    for (size_t i = 0; i < count; ++i) {
      for (int k = 0; k < 3; ++k) f.bytes.push_back(byteAt(image.comps[k], i));
    }
    return {f};
  }

  const OPJ_UINT32 n = grayName ? 1 : image.numcomps;
  if (image.numcomps > n) {
    report.err("WARNING -> [PGM files] Only the first component\n");
    report.err("           is written to the file\n");
  }
  std::string folder, file;
  splitPath(name, folder, file);
  std::vector<ImageFile> files;
  for (OPJ_UINT32 k = 0; k < n; ++k) {
    const opj_image_comp_t& c = image.comps[k];
    if (!hasSamples(c)) return {};
    truncating(k, c);
    // Several files are numbered in front of the file name, inside its folder.
    ImageFile f{n == 1 ? name : folder + formatText("%u.", k) + file, {}};
    putText(f.bytes, formatText("P5\n%d %d\n%d\n", static_cast<int>(c.w), static_cast<int>(c.h), maxValue(c)));
    const size_t count = static_cast<size_t>(c.w) * c.h;
    f.bytes.reserve(f.bytes.size() + count);
    for (size_t i = 0; i < count; ++i) f.bytes.push_back(byteAt(c, i));
    files.push_back(std::move(f));
  }
  return files;
}

int writeBmpImage(const opj_image_t& image, const std::string& name, Report& report) {
  return writeAll(layOutBmp(image, name, report), report);
}
int writePgxImage(const opj_image_t& image, const std::string& name, Report& report) {
  return writeAll(layOutPgx(image, name, report), report);
}
int writePnmImage(const opj_image_t& image, const std::string& name, Report& report) {
  return writeAll(layOutPnm(image, name, report), report);
}

}  // namespace zv::j2k
