// An owned JNI global reference: a Java object kept beyond the call that
// handed it over (a peer object, a class whose IDs are cached). It may be
// dropped on any thread; a thread unknown to the JVM is attached for that.
#pragma once

#include <jni.h>

#include <utility>

#include "attach_guard.h"
#include "exceptions.h"

namespace zv::jni {

template <typename T>
class GlobalRef {
 public:
  GlobalRef() noexcept = default;
  // A global reference to the object; empty when the object is null or the
  // JVM refused (its exception cleared).
  GlobalRef(JNIEnv* env, T object) noexcept {
    if (!object) return;
    if (env->GetJavaVM(&vm_) != JNI_OK) {
      vm_ = nullptr;
      return;
    }
    ref_ = static_cast<T>(env->NewGlobalRef(object));
    if (!ref_) clearException(env);
  }
  ~GlobalRef() { reset(); }
  GlobalRef(const GlobalRef&) = delete;
  GlobalRef& operator=(const GlobalRef&) = delete;
  GlobalRef(GlobalRef&& other) noexcept
      : vm_(std::exchange(other.vm_, nullptr)), ref_(std::exchange(other.ref_, nullptr)) {}
  GlobalRef& operator=(GlobalRef&& other) noexcept {
    if (this != &other) {
      reset();
      vm_ = std::exchange(other.vm_, nullptr);
      ref_ = std::exchange(other.ref_, nullptr);
    }
    return *this;
  }

  [[nodiscard]] T get() const noexcept { return ref_; }
  explicit operator bool() const noexcept { return ref_ != nullptr; }

  void reset() noexcept {
    if (ref_) {
      // Deleting is allowed with an exception pending; making a frame is not,
      // so a known thread deletes directly.
      void* env = nullptr;
      if (vm_->GetEnv(&env, JNI_VERSION_1_6) == JNI_OK) {
        static_cast<JNIEnv*>(env)->DeleteGlobalRef(ref_);
      } else {
        AttachGuard thread(vm_, 1);
        if (JNIEnv* attached = thread.env()) attached->DeleteGlobalRef(ref_);
      }
    }
    ref_ = nullptr;
  }

 private:
  JavaVM* vm_ = nullptr;
  T ref_ = nullptr;
};

}  // namespace zv::jni
