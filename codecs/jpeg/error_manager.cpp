// Error routing: every message the library shows (its error, or the first
// warning of an operation under the library's default filter) goes to the
// call's message callback, and an error then jumps back into the call.
#include <cstdarg>
#include <cstdio>

#include "jpeg_library.h"

namespace zv::ZV_JPEG_NAMESPACE {
namespace {

JniErrorManager* managerOf(j_common_ptr cinfo) { return reinterpret_cast<JniErrorManager*>(cinfo->err); }

void jniOutputMessage(j_common_ptr cinfo) {
  JniErrorManager* err = managerOf(cinfo);
  char text[JMSG_LENGTH_MAX];
  if (err->ownText[0] != '\0') {
    std::snprintf(text, sizeof text, "%s", err->ownText);
    err->ownText[0] = '\0';
  } else {
    (*cinfo->err->format_message)(cinfo, text);
  }
  err->message(err->context, text);
}

[[noreturn]] void jniErrorExit(j_common_ptr cinfo) {
  (*cinfo->err->output_message)(cinfo);
  std::longjmp(managerOf(cinfo)->jump, 1);
}

}  // namespace

void setupErrorManager(j_common_ptr cinfo, JniErrorManager* err, MessageFn message, void* context) {
  cinfo->err = jpeg_std_error(&err->pub);
  err->pub.error_exit = jniErrorExit;
  err->pub.output_message = jniOutputMessage;
  err->message = message;
  err->context = context;
  err->ownText[0] = '\0';
}

void raiseError(j_common_ptr cinfo, const char* format, ...) {
  JniErrorManager* err = managerOf(cinfo);
  va_list args;
  va_start(args, format);
  std::vsnprintf(err->ownText, sizeof err->ownText, format, args);
  va_end(args);
  if (err->ownText[0] == '\0') std::snprintf(err->ownText, sizeof err->ownText, "%s", "unknown failure");
  (*cinfo->err->error_exit)(cinfo);
  std::longjmp(err->jump, 1);  // error_exit never returns; this keeps [[noreturn]] honest
}

}  // namespace zv::ZV_JPEG_NAMESPACE
