// Java strings both ways: reading a String's characters, and making a String
// from any C text.
#pragma once

#include <jni.h>

#include <new>
#include <optional>
#include <string>

#include "exceptions.h"
#include "modified_utf8.h"

namespace zv::jni {

// The modified UTF-8 characters of a Java string, held for a scope and always
// released. A null string reads as null; a read the JVM refused has its
// exception cleared and reports failed().
class UtfChars {
 public:
  UtfChars(JNIEnv* env, jstring string) noexcept : env_(env), string_(string) {
    if (!string_) return;
    chars_ = env_->GetStringUTFChars(string_, nullptr);
    if (!chars_) clearException(env_);
  }
  ~UtfChars() {
    if (chars_) env_->ReleaseStringUTFChars(string_, chars_);
  }
  UtfChars(const UtfChars&) = delete;
  UtfChars& operator=(const UtfChars&) = delete;

  // The characters, or null (null string, or failed()).
  [[nodiscard]] const char* c_str() const noexcept { return chars_; }
  [[nodiscard]] bool isNull() const noexcept { return string_ == nullptr; }
  [[nodiscard]] bool failed() const noexcept { return string_ && !chars_; }

 private:
  JNIEnv* env_;
  jstring string_;
  const char* chars_ = nullptr;
};

// A copy of the string's characters; nothing for a null string or a refused read.
[[nodiscard]] inline std::optional<std::string> readUtf(JNIEnv* env, jstring string) {
  UtfChars chars(env, string);
  if (!chars.c_str()) return std::nullopt;
  return std::string(chars.c_str());
}

// A new Java string holding the text (see toModifiedUtf8 for bytes the JVM
// would refuse), or null with nothing pending when it could not be made.
[[nodiscard]] inline jstring newJavaString(JNIEnv* env, const char* text) noexcept {
  jstring string = nullptr;
  try {
    string = env->NewStringUTF(toModifiedUtf8(text).c_str());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (!string) clearException(env);
  return string;
}

}  // namespace zv::jni
