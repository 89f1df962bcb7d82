#include "core/library_handles.h"

namespace zv::j2k {

namespace {

void forwardError(const char* text, void* client) { static_cast<Report*>(client)->logError(text ? text : ""); }
void forwardMessage(const char* text, void* client) { static_cast<Report*>(client)->logMessage(text ? text : ""); }

}  // namespace

void routeLibraryMessages(opj_codec_t* codec, Report& report) {
  opj_set_error_handler(codec, forwardError, &report);
  opj_set_warning_handler(codec, forwardMessage, &report);
  opj_set_info_handler(codec, forwardMessage, &report);
}

}  // namespace zv::j2k
