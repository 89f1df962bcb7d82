// Whole files in and out, for the -i, -o and -x options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zv::j2k {

enum class FileResult { kOk, kOpenFailed, kIoFailed, kTooLarge };

// Writes the bytes to the file ("wb"); a write or close that fails is kIoFailed.
FileResult writeWholeFile(const std::string& name, const std::vector<uint8_t>& bytes);

// Reads the whole file ("rb").
FileResult readWholeFile(const std::string& name, std::vector<uint8_t>& bytes);

}  // namespace zv::j2k
