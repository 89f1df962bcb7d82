// Java array elements pinned for a scope and always released.
#pragma once

#include <jni.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "array_ops.h"
#include "exceptions.h"

namespace zv::jni {

enum class Access { ReadOnly, ReadWrite };

// How the elements are pinned: through Get<Type>ArrayElements (the JVM may
// hand out a copy), or in the critical form (the JVM hands out the array
// itself where it can, so nothing is copied). Between a critical pin and its
// release the thread must make no other JNI call and must not block on
// another Java thread: hold it only around a loop of plain computation.
enum class PinForm { Elements, Critical };

// The elements of a Java array, pinned for the life of the object (or until
// release()). Read-only pins are released without copy-back, read-write pins
// with it; a read-only pin hands out const elements, so nothing can be
// written that would be dropped. A null array pins nothing; a pin the JVM refused has its exception
// cleared and reports failed().
template <typename Array, Access A, PinForm F = PinForm::Elements>
class Pinned {
 public:
  using Element = typename ArrayOps<Array>::Element;
  // What data() points at: const for a read-only pin.
  using Pointer = std::conditional_t<A == Access::ReadOnly, const Element*, Element*>;

  Pinned(JNIEnv* env, Array array) : env_(env), array_(array) {
    if (!array_) return;
    size_ = static_cast<std::size_t>(env_->GetArrayLength(array_));
    if constexpr (F == PinForm::Critical) {
      elements_ = static_cast<Element*>(env_->GetPrimitiveArrayCritical(array_, nullptr));
    } else {
      elements_ = ArrayOps<Array>::pin(env_, array_);
    }
    if (!elements_) clearException(env_);
  }
  ~Pinned() { release(); }
  Pinned(const Pinned&) = delete;
  Pinned& operator=(const Pinned&) = delete;

  [[nodiscard]] Pointer data() const { return elements_; }
  [[nodiscard]] std::size_t size() const { return size_; }
  // The array's length, or -1 for a null array.
  [[nodiscard]] int64_t length() const { return array_ ? static_cast<int64_t>(size_) : -1; }
  // A non-null array whose elements could not be pinned.
  [[nodiscard]] bool failed() const { return array_ && !elements_; }
  [[nodiscard]] Array array() const { return array_; }

  void release() {
    if (!elements_) return;
    const jint mode = A == Access::ReadOnly ? JNI_ABORT : 0;
    if constexpr (F == PinForm::Critical) {
      env_->ReleasePrimitiveArrayCritical(array_, elements_, mode);
    } else {
      ArrayOps<Array>::unpin(env_, array_, elements_, mode);
    }
    elements_ = nullptr;
  }

 private:
  JNIEnv* env_;
  Array array_;
  Element* elements_ = nullptr;
  std::size_t size_ = 0;
};

// The critical form of a pin (see PinForm::Critical).
template <typename Array, Access A>
using CriticalPinned = Pinned<Array, A, PinForm::Critical>;

}  // namespace zv::jni
