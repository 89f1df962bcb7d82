// Clearing what the JVM raised, so that no exception is left pending for Java.
#pragma once

#include <jni.h>

namespace zv::jni {

// Clears what the JVM raised; returns whether anything was pending.
inline bool clearException(JNIEnv* env) noexcept {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  return true;
}

}  // namespace zv::jni
