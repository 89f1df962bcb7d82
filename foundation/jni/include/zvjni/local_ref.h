// An owned JNI local reference.
#pragma once

#include <jni.h>

namespace zv::jni {

// Owns a local reference and deletes it when it goes.
template <typename T>
class LocalRef {
 public:
  explicit LocalRef(JNIEnv* env, T ref = nullptr) noexcept : env_(env), ref_(ref) {}
  ~LocalRef() { reset(); }
  LocalRef(const LocalRef&) = delete;
  LocalRef& operator=(const LocalRef&) = delete;
  LocalRef(LocalRef&& other) noexcept : env_(other.env_), ref_(other.release()) {}
  LocalRef& operator=(LocalRef&& other) noexcept {
    if (this != &other) {
      reset(other.release());
      env_ = other.env_;
    }
    return *this;
  }

  [[nodiscard]] T get() const noexcept { return ref_; }
  explicit operator bool() const noexcept { return ref_ != nullptr; }
  void reset(T ref = nullptr) noexcept {
    if (ref_) env_->DeleteLocalRef(ref_);
    ref_ = ref;
  }
  // Gives up ownership, for a reference that is returned to Java.
  [[nodiscard]] T release() noexcept {
    T ref = ref_;
    ref_ = nullptr;
    return ref;
  }

 private:
  JNIEnv* env_;
  T ref_;
};

}  // namespace zv::jni
