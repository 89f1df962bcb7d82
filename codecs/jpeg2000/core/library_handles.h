// Owners of the JPEG 2000 library's objects, and the routing of its
// messages: errors to Report::logError, warnings and information to
// Report::logMessage.
#pragma once

#include <openjpeg.h>

#include <memory>

#include "core/report.h"

namespace zv::j2k {

struct CodecDeleter {
  void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct ImageDeleter {
  void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};
struct StreamDeleter {
  void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};

using CodecPtr = std::unique_ptr<opj_codec_t, CodecDeleter>;
using ImagePtr = std::unique_ptr<opj_image_t, ImageDeleter>;
using StreamPtr = std::unique_ptr<opj_stream_t, StreamDeleter>;

// Installs the message handlers on a codec, with the report as client data.
void routeLibraryMessages(opj_codec_t* codec, Report& report);

}  // namespace zv::j2k
