// JNI functions of the Java class vtk.vtkDicomImageImportZorvane, and the
// pixel source that fetches an execution's pixels from the Java peer.
#include <jni.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <utility>

#include "jni_common.h"
#include "vtkDicomImageImportZorvane.h"
#include "vtk_vtkDicomImageImportZorvane.h"
#include "zvjni/attach_guard.h"
#include "zvjni/exceptions.h"
#include "zvjni/global_ref.h"
#include "zvjni/local_ref.h"
#include "zvjni/utf_string.h"

using zv::vtkbridge::boundary;

namespace {

// The peer's short[] getShortArray(), called on whichever thread runs the
// pipeline. A thread the JVM does not know is attached for the call only.
class PeerPixels {
 public:
  PeerPixels(JavaVM* vm, zv::jni::GlobalRef<jobject> peer, jmethodID getShortArray)
      : vm_(vm), peer_(std::move(peer)), getShortArray_(getShortArray) {}

  bool operator()(int16_t* into, int64_t count) const {
    zv::jni::AttachGuard thread(vm_);
    JNIEnv* env = thread.env();
    if (!env) {
      std::fputs("Error: vtkDicomImageImportZorvane.ExecuteData: could not find JNIEnv\n", stderr);
      return false;
    }
    zv::jni::LocalRef<jshortArray> pixels(env,
                                          static_cast<jshortArray>(env->CallObjectMethod(peer_.get(), getShortArray_)));
    if (zv::jni::clearException(env)) {
      std::fputs("Error: vtkDicomImageImportZorvane.ExecuteData: getShortArray threw an exception\n", stderr);
      return false;
    }
    if (!pixels) {
      std::fputs("Error: vtkDicomImageImportZorvane.ExecuteData: getShortArray returned NULL\n", stderr);
      return false;
    }
    const jsize length = env->GetArrayLength(pixels.get());
    if (count > length) {
      std::fprintf(stderr,
                   "Error: vtkDicomImageImportZorvane.ExecuteData: getShortArray returned %d values, %lld needed\n",
                   static_cast<int>(length), static_cast<long long>(count));
      return false;
    }
    const auto start = std::chrono::steady_clock::now();
    env->GetShortArrayRegion(pixels.get(), 0, static_cast<jsize>(count), into);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (zv::jni::clearException(env)) {
      std::fputs("Error: vtkDicomImageImportZorvane.ExecuteData: could not get short array elements:\n", stderr);
      return false;
    }
    std::fprintf(stderr, "time=%d,",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
    return true;
  }

 private:
  JavaVM* vm_;
  zv::jni::GlobalRef<jobject> peer_;
  jmethodID getShortArray_;
};

// Makes the peer the importer's pixel source, replacing (and releasing) an
// earlier one. Each failure writes its message without a line end.
void setDicomImage(vtkDicomImageImportZorvane* importer, JNIEnv* env, jobject peer) {
  JavaVM* vm = nullptr;
  if (env->GetJavaVM(&vm) != JNI_OK) {
    zv::jni::clearException(env);
    std::fputs("vtkDicomImageImportZorvane::setDicomImage: could not find the Java VM", stderr);
    return;
  }
  zv::jni::GlobalRef<jobject> image(env, peer);
  if (!image) {
    std::fputs("vtkDicomImageImportZorvane::setDicomImage: could not create global ref", stderr);
    return;
  }
  zv::jni::LocalRef<jclass> cls(env, env->GetObjectClass(peer));
  if (!cls) {
    zv::jni::clearException(env);
    std::fputs("vtkDicomImageImportZorvane::setDicomImage: could not find class", stderr);
    importer->setPixelSource(nullptr);
    return;
  }
  const jmethodID method = env->GetMethodID(cls.get(), "getShortArray", "()[S");
  if (!method) {
    zv::jni::clearException(env);
    std::fputs("vtkDicomImageImportZorvane::setDicomImage: could not find method", stderr);
    importer->setPixelSource(nullptr);
    return;
  }
  // The source is copied with the importer's std::function: share the one peer.
  auto pixels = std::make_shared<const PeerPixels>(vm, std::move(image), method);
  importer->setPixelSource([pixels](int16_t* into, int64_t count) { return (*pixels)(into, count); });
}

}  // namespace

ZV_VTK_CLASS_EXPORTS(vtkDicomImageImportZorvane)

JNIEXPORT jint JNICALL Java_vtk_vtkDicomImageImportZorvane_IsTypeOf_10(JNIEnv* env, jobject, jstring name) {
  return boundary(env, "vtkDicomImageImportZorvane_IsTypeOf", jint{0}, [&]() -> jint {
    zv::jni::UtfChars text(env, name);
    return text.c_str() ? vtkImageImport::IsTypeOf(text.c_str()) : 0;
  });
}

JNIEXPORT void JNICALL Java_vtk_vtkDicomImageImportZorvane_notifyImageAvailable(JNIEnv* env, jobject object) {
  boundary(env, "vtkDicomImageImportZorvane_notifyImageAvailable", 0, [&] {
    auto* importer = zv::vtkbridge::vtkObjectOf<vtkDicomImageImportZorvane>(env, object);
    if (!importer) {
      std::fputs("vtkDicomImageImportZorvane_notifyImageAvailable: object not found!", stderr);
      return 0;
    }
    setDicomImage(importer, env, object);
    return 0;
  });
}
