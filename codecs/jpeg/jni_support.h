// The Java object of one call of the JPEG bridges, with its message field.
#pragma once

#include <jni.h>
#include <zvjni/jni_support.h>

#include <cstdarg>
#include <cstddef>
#include <cstdio>

namespace zv::jni {

// The Java object of one export call. Fields are looked up by name on the
// object's own class at each call; the messages of a call go to its String
// field "errorMessage".
class JavaObject {
 public:
  JavaObject(JNIEnv* env, jobject self, const char* method) : env_(env), self_(self), method_(method) {
    cls_ = env_->GetObjectClass(self_);
    if (cls_) errorMessage_ = find("errorMessage", "Ljava/lang/String;");
  }
  ~JavaObject() {
    if (cls_) env_->DeleteLocalRef(cls_);
  }
  JavaObject(const JavaObject&) = delete;
  JavaObject& operator=(const JavaObject&) = delete;

  JNIEnv* env() const { return env_; }
  jobject self() const { return self_; }

  // The field, or null after reporting that the object has none of that name and type.
  jfieldID find(const char* name, const char* signature) {
    if (!cls_) return nullptr;
    jfieldID id = env_->GetFieldID(cls_, name, signature);
    if (!id) {
      clearException(env_);
      fail("the object has no field \"%s\" of type %s", name, signature);
    }
    return id;
  }

  // Stores a message into "errorMessage". Bytes outside ASCII become '?', so
  // the text is always valid for the JVM.
  void store(const char* text) noexcept {
    if (!errorMessage_) return;
    char clean[512];
    std::size_t n = 0;
    for (; text[n] != '\0' && n + 1 < sizeof clean; ++n) {
      const auto c = static_cast<unsigned char>(text[n]);
      clean[n] = c < 0x80 ? static_cast<char>(c) : '?';
    }
    clean[n] = '\0';
    jstring message = env_->NewStringUTF(clean);
    if (!message) {
      clearException(env_);
      return;
    }
    env_->SetObjectField(self_, errorMessage_, message);
    env_->DeleteLocalRef(message);
  }

  // Stores "method(): reason" and returns false, for `return object.fail(...)`.
  __attribute__((format(printf, 2, 3))) bool fail(const char* format, ...) {
    char reason[400];
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    char text[512];
    std::snprintf(text, sizeof text, "%s(): %s", method_, reason);
    store(text);
    return false;
  }

 private:
  JNIEnv* env_;
  jobject self_;
  const char* method_;
  jclass cls_ = nullptr;
  jfieldID errorMessage_ = nullptr;
};

}  // namespace zv::jni
