#include "core/file_io.h"

#include <cstdio>
#include <memory>

namespace zv::j2k {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

FileResult writeWholeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return FileResult::kOpenFailed;
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const bool closed = std::fclose(f) == 0;
  return written && closed ? FileResult::kOk : FileResult::kIoFailed;
}

FileResult readWholeFile(const std::string& name, std::vector<uint8_t>& bytes) {
  FilePtr f(std::fopen(name.c_str(), "rb"));
  if (!f) return FileResult::kOpenFailed;
  if (std::fseek(f.get(), 0, SEEK_END) != 0) return FileResult::kIoFailed;
  const long size = std::ftell(f.get());
  if (size < 0 || std::fseek(f.get(), 0, SEEK_SET) != 0) return FileResult::kIoFailed;
  try {
    bytes.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return FileResult::kTooLarge;
  }
  if (size > 0 && std::fread(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) return FileResult::kIoFailed;
  return FileResult::kOk;
}

}  // namespace zv::j2k
