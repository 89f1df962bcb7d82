// The JNIEnv of the running thread for a scope, for native threads that call
// Java (a pipeline thread, a library's worker). A thread the JVM already
// knows is used as it is; any other thread is attached as a daemon for the
// scope and detached at its end, so it never keeps the JVM from exiting and
// leaves no thread record behind when it ends. The scope's local references
// live in a local frame popped at the end.
#pragma once

#include <jni.h>

#include "exceptions.h"

namespace zv::jni {

class AttachGuard {
 public:
  // Room for this many local references is reserved in the scope's frame.
  explicit AttachGuard(JavaVM* vm, jint localCapacity = 16) noexcept {
    if (!vm) return;
    void* env = nullptr;
    const jint got = vm->GetEnv(&env, JNI_VERSION_1_6);
    if (got == JNI_EDETACHED) {
      if (vm->AttachCurrentThreadAsDaemon(&env, nullptr) != JNI_OK) return;
      vm_ = vm;
      attachedHere_ = true;
    } else if (got != JNI_OK) {
      return;
    }
    auto* threadEnv = static_cast<JNIEnv*>(env);
    if (threadEnv->PushLocalFrame(localCapacity) != 0) {
      clearException(threadEnv);
      return;
    }
    env_ = threadEnv;
  }
  ~AttachGuard() {
    if (env_) env_->PopLocalFrame(nullptr);
    if (attachedHere_) vm_->DetachCurrentThread();
  }
  AttachGuard(const AttachGuard&) = delete;
  AttachGuard& operator=(const AttachGuard&) = delete;

  // The thread's environment, or null when the thread could not be attached
  // or its local frame not made.
  [[nodiscard]] JNIEnv* env() const noexcept { return env_; }
  // Whether this guard attached the thread (it was unknown to the JVM); it
  // detaches it again at the end of the scope.
  [[nodiscard]] bool attachedHere() const noexcept { return attachedHere_; }

 private:
  JavaVM* vm_ = nullptr;
  JNIEnv* env_ = nullptr;
  bool attachedHere_ = false;
};

}  // namespace zv::jni
