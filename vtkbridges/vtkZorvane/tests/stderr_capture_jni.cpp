// Test support: the standard error stream sent to a temporary file between
// start and stop, so a Java test can read the messages a native call writes.
#include <jni.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "vtkzorvanetest_NativeStderr.h"

namespace {

FILE* capture = nullptr;  // one capture at a time, on the test's thread
int saved = -1;

}  // namespace

JNIEXPORT jboolean JNICALL Java_vtkzorvanetest_NativeStderr_start(JNIEnv*, jclass) {
  if (capture) return JNI_FALSE;
  std::fflush(stderr);
  capture = std::tmpfile();
  if (!capture) return JNI_FALSE;
  saved = dup(STDERR_FILENO);
  if (saved < 0 || dup2(fileno(capture), STDERR_FILENO) < 0) {
    if (saved >= 0) close(saved);
    std::fclose(capture);
    capture = nullptr;
    return JNI_FALSE;
  }
  return JNI_TRUE;
}

JNIEXPORT jbyteArray JNICALL Java_vtkzorvanetest_NativeStderr_stop(JNIEnv* env, jclass) {
  if (!capture) return nullptr;
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::string text;
  std::rewind(capture);
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, capture)) > 0;) text.append(chunk, n);
  std::fclose(capture);
  capture = nullptr;
  if (!text.empty() && write(STDERR_FILENO, text.data(), text.size()) < 0) {
    // the text still goes back to the test
  }
  jbyteArray bytes = env->NewByteArray(static_cast<jsize>(text.size()));
  if (bytes)
    env->SetByteArrayRegion(bytes, 0, static_cast<jsize>(text.size()), reinterpret_cast<const jbyte*>(text.data()));
  return bytes;
}
