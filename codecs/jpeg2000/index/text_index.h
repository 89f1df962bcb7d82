// The text index file: the packed index's content as readable tables, with
// tile-parts, packet header ends and the main-header markers.
#pragma once

#include <string>

#include "codestream_info.h"

namespace zv::j2k {

// The file's whole text.
std::string formatTextIndex(const CodestreamInfo& info);

// Writes the text index to `fileName`. Returns 0, or 1 when there is no
// information or the file does not open (after printing why on stderr).
int writeTextIndexFile(const CodestreamInfo* info, const std::string& fileName);

}  // namespace zv::j2k
