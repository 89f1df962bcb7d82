// Support shared by the JNI libraries: Java array elements pinned for a scope
// and always released, owned local references, and clearing what the JVM
// raised. No exception is ever left pending for Java by these helpers.
#pragma once

#include <jni.h>

#include <cstddef>
#include <cstdint>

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

template <> struct ArrayOps<jintArray> {
  using Element = jint;
  static jintArray make(JNIEnv* env, jsize n) { return env->NewIntArray(n); }
  static jint* pin(JNIEnv* env, jintArray a) { return env->GetIntArrayElements(a, nullptr); }
  static void unpin(JNIEnv* env, jintArray a, jint* p, jint mode) { env->ReleaseIntArrayElements(a, p, mode); }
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
// with it. A null array pins nothing; a pin the JVM refused has its exception
// cleared and reports failed().
template <typename Array, Access A>
class Pinned {
 public:
  using Element = typename ArrayOps<Array>::Element;

  Pinned(JNIEnv* env, Array array) : env_(env), array_(array) {
    if (!array_) return;
    size_ = static_cast<std::size_t>(env_->GetArrayLength(array_));
    elements_ = ArrayOps<Array>::pin(env_, array_);
    if (!elements_) clearException(env_);
  }
  ~Pinned() { release(); }
  Pinned(const Pinned&) = delete;
  Pinned& operator=(const Pinned&) = delete;

  Element* data() const { return elements_; }
  std::size_t size() const { return size_; }
  // The array's length, or -1 for a null array.
  int64_t length() const { return array_ ? static_cast<int64_t>(size_) : -1; }
  // A non-null array whose elements could not be pinned.
  bool failed() const { return array_ && !elements_; }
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

}  // namespace zv::jni
