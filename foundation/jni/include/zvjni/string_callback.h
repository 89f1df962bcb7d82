// Calling a Java method `void name(String)` of an object, such as a sink
// for a library's messages.
#pragma once

#include <jni.h>

#include "exceptions.h"
#include "local_ref.h"
#include "utf_string.h"

namespace zv::jni {

class StringCallback {
 public:
  // Looks the method up on the object's class; a missing method (or a null
  // object) leaves the callback invalid, with nothing pending.
  StringCallback(JNIEnv* env, jobject target, const char* method) noexcept : env_(env), target_(target) {
    if (!target_) return;
    LocalRef<jclass> cls(env_, env_->GetObjectClass(target_));
    if (!cls) return;
    method_ = env_->GetMethodID(cls.get(), method, "(Ljava/lang/String;)V");
    if (!method_) clearException(env_);
  }

  [[nodiscard]] bool valid() const noexcept { return method_ != nullptr; }

  // Calls the method with the text (made safe as newJavaString does).
  // Returns false when the callback is invalid, the string could not be
  // made, or the Java method threw; what it threw is cleared.
  [[nodiscard]] bool operator()(const char* text) const noexcept {
    if (!method_) return false;
    LocalRef<jstring> string(env_, newJavaString(env_, text));
    if (!string) return false;
    env_->CallVoidMethod(target_, method_, string.get());
    return !clearException(env_);
  }

 private:
  JNIEnv* env_;
  jobject target_;
  jmethodID method_ = nullptr;
};

}  // namespace zv::jni
