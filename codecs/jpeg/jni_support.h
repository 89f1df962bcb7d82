// JNI helpers of the JPEG bridges: pinned array elements that are always
// released, and the Java object of one call with its message field.
#pragma once

#include <jni.h>

#include <cstdarg>
#include <cstddef>
#include <cstdio>

namespace zv::jni {

// Clears what the JVM raised; returns whether anything was pending.
inline bool clearException(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  return true;
}

template <typename Array> struct ArrayOps;

template <> struct ArrayOps<jbyteArray> {
  using Element = jbyte;
  static jbyteArray make(JNIEnv* env, jsize n) { return env->NewByteArray(n); }
  static jbyte* pin(JNIEnv* env, jbyteArray a) { return env->GetByteArrayElements(a, nullptr); }
  static void unpin(JNIEnv* env, jbyteArray a, jbyte* p, jint mode) { env->ReleaseByteArrayElements(a, p, mode); }
};

template <> struct ArrayOps<jshortArray> {
  using Element = jshort;
  static jshortArray make(JNIEnv* env, jsize n) { return env->NewShortArray(n); }
  static jshort* pin(JNIEnv* env, jshortArray a) { return env->GetShortArrayElements(a, nullptr); }
  static void unpin(JNIEnv* env, jshortArray a, jshort* p, jint mode) { env->ReleaseShortArrayElements(a, p, mode); }
};

// Owns a local reference and deletes it when it goes.
template <typename T>
class LocalRef {
 public:
  explicit LocalRef(JNIEnv* env, T ref = nullptr) : env_(env), ref_(ref) {}
  ~LocalRef() { reset(); }
  LocalRef(const LocalRef&) = delete;
  LocalRef& operator=(const LocalRef&) = delete;

  T get() const { return ref_; }
  void reset(T ref = nullptr) {
    if (ref_) env_->DeleteLocalRef(ref_);
    ref_ = ref;
  }

 private:
  JNIEnv* env_;
  T ref_;
};

enum class Access { ReadOnly, ReadWrite };

// The elements of a Java array, pinned for the life of the object (or until
// release()). Read-only pins are released without copy-back, read-write pins
// with it. A null array, or a pin the JVM refused (its exception cleared),
// leaves data() null.
template <typename Array, Access A>
class Pinned {
 public:
  using Element = typename ArrayOps<Array>::Element;

  Pinned(JNIEnv* env, Array array) : env_(env), array_(array) {
    if (!array_) return;
    elements_ = ArrayOps<Array>::pin(env_, array_);
    if (!elements_) {
      clearException(env_);
      return;
    }
    size_ = static_cast<std::size_t>(env_->GetArrayLength(array_));
  }
  ~Pinned() { release(); }
  Pinned(const Pinned&) = delete;
  Pinned& operator=(const Pinned&) = delete;

  Element* data() const { return elements_; }
  std::size_t size() const { return size_; }
  Array array() const { return array_; }

  void release() {
    if (!elements_) return;
    ArrayOps<Array>::unpin(env_, array_, elements_, A == Access::ReadOnly ? JNI_ABORT : 0);
    elements_ = nullptr;
  }

 private:
  JNIEnv* env_;
  Array array_;
  Element* elements_ = nullptr;
  std::size_t size_ = 0;
};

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
