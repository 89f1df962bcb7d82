// Probe library of the JNI toolkit's Java test: one export per piece.
#include <zvjni/jni_support.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "zvjnitest_ToolkitProbe.h"

namespace {

using zv::jni::AttachGuard;
using zv::jni::CaughtFailure;
using zv::jni::JavaObject;
using zv::jni::LocalRef;
using zv::jni::MissingFieldPolicy;
using zv::jni::StringCallback;
using zv::jni::UtfChars;

constexpr MissingFieldPolicy kLenient =
    MissingFieldPolicy::readAsZero("Error :probe: no field to read", "Error :probe: no field to write");

JavaVM* vmOf(JNIEnv* env) {
  JavaVM* vm = nullptr;
  return env->GetJavaVM(&vm) == JNI_OK ? vm : nullptr;
}

zv::jni::GlobalRef<jobject>& kept() {
  static zv::jni::GlobalRef<jobject> ref;
  return ref;
}

}  // namespace

extern "C" JNIEXPORT jint JNICALL Java_zvjnitest_ToolkitProbe_readLenient(JNIEnv* env, jobject self, jstring name) {
  UtfChars field(env, name);
  JavaObject object(env, self, "readLenient", kLenient);
  return object.getInt(field.c_str());
}

extern "C" JNIEXPORT void JNICALL Java_zvjnitest_ToolkitProbe_writeLenient(JNIEnv* env, jobject self, jstring name,
                                                                           jint value) {
  UtfChars field(env, name);
  JavaObject object(env, self, "writeLenient", kLenient);
  object.setInt(field.c_str(), value);
}

extern "C" JNIEXPORT jboolean JNICALL Java_zvjnitest_ToolkitProbe_findStrict(JNIEnv* env, jobject self, jstring name) {
  UtfChars field(env, name);
  JavaObject object(env, self, "findStrict", MissingFieldPolicy::failCall(), "errorMessage");
  const bool found = object.find(field.c_str(), "I") != nullptr;
  return found && !object.failed() ? JNI_TRUE : JNI_FALSE;
}

extern "C" JNIEXPORT jint JNICALL Java_zvjnitest_ToolkitProbe_guardedCall(JNIEnv* env, jobject self, jint kind) {
  return zv::jni::guarded(
      env,
      [&]() -> jint {
        switch (kind) {
          case 1:
            throw std::bad_alloc();
          case 2:
            throw std::runtime_error("the probe gave up");
          case 3:
            throw 42;
          case 4: {
            // A JNI call that raised, followed by a C++ failure before it was looked at.
            (void)env->FindClass("zvjnitest/NoSuchClass");
            throw std::runtime_error("after a Java exception");
          }
          default:
            return 7;
        }
      },
      [&](const CaughtFailure& failure) -> jint {
        JavaObject(env, self, "guardedCall", MissingFieldPolicy::failCall(), "errorMessage").fail("%s", failure.what);
        return -kind;
      });
}

extern "C" JNIEXPORT jstring JNICALL Java_zvjnitest_ToolkitProbe_echo(JNIEnv* env, jobject, jstring text) {
  UtfChars chars(env, text);
  if (!chars.c_str()) return nullptr;
  return zv::jni::newJavaString(env, chars.c_str());
}

extern "C" JNIEXPORT jstring JNICALL Java_zvjnitest_ToolkitProbe_fromBytes(JNIEnv* env, jobject, jbyteArray bytes) {
  const jsize n = env->GetArrayLength(bytes);
  std::string text(static_cast<std::size_t>(n), '\0');
  env->GetByteArrayRegion(bytes, 0, n, reinterpret_cast<jbyte*>(text.data()));
  return zv::jni::newJavaString(env, text.c_str());
}

extern "C" JNIEXPORT jstring JNICALL Java_zvjnitest_ToolkitProbe_join(JNIEnv* env, jobject, jobjectArray strings) {
  const zv::jni::StringArray read = zv::jni::readStringArray(env, strings);
  if (!read.ok()) return zv::jni::newJavaString(env, ("error: " + read.error).c_str());
  std::string joined;
  for (std::size_t i = 0; i < read.strings.size(); ++i) joined += (i ? "|" : "") + read.strings[i];
  return zv::jni::newJavaString(env, joined.c_str());
}

extern "C" JNIEXPORT jboolean JNICALL Java_zvjnitest_ToolkitProbe_callBack(JNIEnv* env, jobject self, jstring method,
                                                                           jstring text) {
  UtfChars name(env, method);
  UtfChars chars(env, text);
  const StringCallback callback(env, self, name.c_str());
  return callback(chars.c_str()) ? JNI_TRUE : JNI_FALSE;
}

extern "C" JNIEXPORT jint JNICALL Java_zvjnitest_ToolkitProbe_callFromNativeThreads(JNIEnv* env, jobject self,
                                                                                    jint threads, jstring text) {
  JavaVM* vm = vmOf(env);
  const std::string prefix = zv::jni::readUtf(env, text).value_or("");
  const zv::jni::GlobalRef<jobject> target(env, self);
  std::atomic<int> calls{0};
  auto work = [&](int index) {
    for (int round = 0; round < 2; ++round) {
      AttachGuard thread(vm);
      JNIEnv* threadEnv = thread.env();
      if (!threadEnv) return;
      // Each scope attaches the native thread afresh: the one before detached it.
      if (!thread.attachedHere()) return;
      const StringCallback log(threadEnv, target.get(), "logMessage");
      if (log((prefix + std::to_string(index)).c_str())) ++calls;
    }
  };
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i) pool.emplace_back(work, i);
  for (std::thread& t : pool) t.join();
  {
    AttachGuard here(vm);  // the calling thread: GetEnv finds it
    if (here.env() == env && !here.attachedHere()) ++calls;
  }
  return calls.load();
}

extern "C" JNIEXPORT jobject JNICALL Java_zvjnitest_ToolkitProbe_keepAndGet(JNIEnv* env, jclass, jobject object) {
  kept() = zv::jni::GlobalRef<jobject>(env, object);
  return kept() ? env->NewLocalRef(kept().get()) : nullptr;
}

extern "C" JNIEXPORT jboolean JNICALL Java_zvjnitest_ToolkitProbe_dropKept(JNIEnv*, jclass, jboolean onNativeThread) {
  if (!kept()) return JNI_FALSE;
  if (onNativeThread) {
    std::thread([] { kept().reset(); }).join();
  } else {
    kept().reset();
  }
  return kept() ? JNI_FALSE : JNI_TRUE;
}

extern "C" JNIEXPORT jintArray JNICALL Java_zvjnitest_ToolkitProbe_countingArray(JNIEnv* env, jclass, jint count,
                                                                                 jint writeAt) {
  if (writeAt != 0) {
    // One value at writeAt; past the end the JVM refuses it and the helper clears what it raised.
    const jint value = 7;
    return zv::jni::newFilledArray<jintArray>(
        env, count, [&](jintArray array) { zv::jni::ArrayOps<jintArray>::write(env, array, writeAt, 1, &value); });
  }
  std::vector<jint> values(static_cast<std::size_t>(count > 0 && count < (1 << 20) ? count : 0));
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<jint>(i * 3);
  return zv::jni::newArrayFrom<jintArray>(env, count, values.data());
}
