// The Java object of one export call: its fields looked up by name on the
// object's own class, read and written, with the library's policy for a
// field the object lacks, and the call's failure message.
#pragma once

#include <jni.h>

#include <cstdarg>
#include <cstdio>

#include "exceptions.h"
#include "local_ref.h"
#include "utf_string.h"

namespace zv::jni {

// What a call does when the object lacks a field it names.
struct MissingFieldPolicy {
  enum class Kind {
    // The field reads as 0 (an object field as null) and a write to it is
    // dropped; the call goes on. A missing primitive field prints its line
    // (when given) on standard output, for the read or for the write.
    ReadAsZero,
    // The call fails: "method(): the object has no field "name" of type T".
    FailCall,
  };
  Kind kind;
  const char* readLine = nullptr;
  const char* writeLine = nullptr;

  [[nodiscard]] static constexpr MissingFieldPolicy readAsZero(const char* readLine, const char* writeLine) {
    return {Kind::ReadAsZero, readLine, writeLine};
  }
  [[nodiscard]] static constexpr MissingFieldPolicy failCall() { return {Kind::FailCall}; }
};

class JavaObject {
 public:
  // `method` names the export in failure messages; the messages go to the
  // String field `messageField` when one is named (and the object has it).
  JavaObject(JNIEnv* env, jobject self, const char* method, MissingFieldPolicy policy,
             const char* messageField = nullptr)
      : env_(env), self_(self), method_(method), policy_(policy), cls_(env, env->GetObjectClass(self)) {
    if (!cls_) clearException(env_);
    if (cls_ && messageField) {
      // Without its message field a call still runs; its messages are dropped.
      message_ = env_->GetFieldID(cls_.get(), messageField, "Ljava/lang/String;");
      if (!message_) clearException(env_);
    }
  }
  JavaObject(const JavaObject&) = delete;
  JavaObject& operator=(const JavaObject&) = delete;

  [[nodiscard]] JNIEnv* env() const noexcept { return env_; }
  [[nodiscard]] jobject self() const noexcept { return self_; }
  [[nodiscard]] jclass cls() const noexcept { return cls_.get(); }

  // The field, or null when the object has none of that name and type
  // (under FailCall the call has then failed).
  [[nodiscard]] jfieldID find(const char* name, const char* signature) {
    if (!cls_) return nullptr;
    jfieldID id = env_->GetFieldID(cls_.get(), name, signature);
    if (!id) {
      clearException(env_);
      if (policy_.kind == MissingFieldPolicy::Kind::FailCall) {
        (void)fail("the object has no field \"%s\" of type %s", name, signature);
      }
    }
    return id;
  }

  // An int field by name; 0 when it is missing.
  [[nodiscard]] jint getInt(const char* name) {
    const jfieldID id = find(name, "I");
    if (!id) {
      missing(policy_.readLine);
      return 0;
    }
    return env_->GetIntField(self_, id);
  }
  // Writes an int field by name; dropped when it is missing.
  void setInt(const char* name, jint value) {
    const jfieldID id = find(name, "I");
    if (!id) {
      missing(policy_.writeLine);
      return;
    }
    env_->SetIntField(self_, id, value);
  }
  // An object field by name (a local reference the caller owns); null when
  // the field is null or missing.
  template <typename T = jobject>
  [[nodiscard]] LocalRef<T> getObject(const char* name, const char* signature) {
    const jfieldID id = find(name, signature);
    return LocalRef<T>(env_, id ? static_cast<T>(env_->GetObjectField(self_, id)) : nullptr);
  }
  // Stores an object into a field by name; returns false when it is missing.
  bool setObject(const char* name, const char* signature, jobject value) {
    const jfieldID id = find(name, signature);
    if (!id) return false;
    env_->SetObjectField(self_, id, value);
    return true;
  }

  // Stores the text into the message field (see newJavaString for bytes the
  // JVM would refuse). Does nothing without a message field.
  void store(const char* text) noexcept {
    if (!message_) return;
    LocalRef<jstring> string(env_, newJavaString(env_, text));
    if (string) env_->SetObjectField(self_, message_, string.get());
  }

  // Fails the call: keeps "method(): reason" as its reason, stores it into
  // the message field and returns false, for `return object.fail(...)`.
  __attribute__((format(printf, 2, 3))) bool fail(const char* format, ...) noexcept {
    char reason[400];
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    std::snprintf(reason_, sizeof reason_, "%s(): %s", method_, reason);
    failed_ = true;
    store(reason_);
    return false;
  }

  // Whether the call has failed through fail() (or a missing field under FailCall).
  [[nodiscard]] bool failed() const noexcept { return failed_; }
  // The last failure's text, "method(): reason"; empty before any.
  [[nodiscard]] const char* reason() const noexcept { return reason_; }

 private:
  void missing(const char* line) const noexcept {
    if (policy_.kind != MissingFieldPolicy::Kind::ReadAsZero || !line) return;
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

  JNIEnv* env_;
  jobject self_;
  const char* method_;
  MissingFieldPolicy policy_;
  LocalRef<jclass> cls_;
  jfieldID message_ = nullptr;
  bool failed_ = false;
  char reason_[512] = "";
};

}  // namespace zv::jni
