// Java array elements pinned for a scope and always released.
#pragma once

#include <jni.h>

#include <cstddef>
#include <cstdint>

#include "array_ops.h"
#include "exceptions.h"

namespace zv::jni {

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

  [[nodiscard]] Element* data() const { return elements_; }
  [[nodiscard]] std::size_t size() const { return size_; }
  // The array's length, or -1 for a null array.
  [[nodiscard]] int64_t length() const { return array_ ? static_cast<int64_t>(size_) : -1; }
  // A non-null array whose elements could not be pinned.
  [[nodiscard]] bool failed() const { return array_ && !elements_; }
  [[nodiscard]] Array array() const { return array_; }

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

// The elements of a Java array pinned in the critical form (the JVM hands out
// the array itself where it can, so nothing is copied). Between pin and
// release the thread must make no other JNI call and must not block on
// another Java thread: hold it only around a loop of plain computation.
template <typename Array, Access A>
class CriticalPinned {
 public:
  using Element = typename ArrayOps<Array>::Element;

  CriticalPinned(JNIEnv* env, Array array) : env_(env), array_(array) {
    if (!array_) return;
    size_ = static_cast<std::size_t>(env_->GetArrayLength(array_));
    elements_ = static_cast<Element*>(env_->GetPrimitiveArrayCritical(array_, nullptr));
    if (!elements_) clearException(env_);
  }
  ~CriticalPinned() { release(); }
  CriticalPinned(const CriticalPinned&) = delete;
  CriticalPinned& operator=(const CriticalPinned&) = delete;

  [[nodiscard]] Element* data() const { return elements_; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool failed() const { return array_ && !elements_; }

  void release() {
    if (!elements_) return;
    env_->ReleasePrimitiveArrayCritical(array_, elements_, A == Access::ReadOnly ? JNI_ABORT : 0);
    elements_ = nullptr;
  }

 private:
  JNIEnv* env_;
  Array array_;
  Element* elements_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace zv::jni
