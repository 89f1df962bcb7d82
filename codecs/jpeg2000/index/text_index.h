// The text index file: the packed index's content as readable tables, with
// tile-parts, packet header ends and the main-header markers.
#pragma once

#include <string>

#include "codestream_info.h"

namespace zv::j2k {

// The file's whole text.
std::string formatTextIndex(const CodestreamInfo& info);

enum class TextIndexResult { kOk, kNoInformation, kOpenFailed, kWriteFailed };

// Writes the text index to `fileName`, opened as a text file.
TextIndexResult writeTextIndexFile(const CodestreamInfo* info, const std::string& fileName);

}  // namespace zv::j2k
