// The JNI exports of one JPEG bridge library: internalCompress and
// internalDecompress of zorvane.kx.image.codecJPEG8 (8-bit build) or
// codecJPEG12 (12-bit build). They read and check the Java object's fields,
// run the codec core and write the results back; every failure becomes a
// false result with its reason in "errorMessage", and no Java exception is
// left pending.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <vector>

#include <zvjni/array_ops.h>
#include <zvjni/checked_jsize.h>
#include <zvjni/exceptions.h>
#include <zvjni/guarded.h>
#include <zvjni/java_object.h>
#include <zvjni/local_ref.h>
#include <zvjni/pinned.h>

#include "jpeg_codec.h"
#include "sample_shift.h"

#if ZV_JPEG_BITS == 8
#include "zorvane_kx_image_codecJPEG8.h"
#define ZV_EXPORT(method) Java_zorvane_kx_image_codecJPEG8_##method
#else
#include "zorvane_kx_image_codecJPEG12.h"
#define ZV_EXPORT(method) Java_zorvane_kx_image_codecJPEG12_##method
#endif

namespace {

namespace codec = zv::ZV_JPEG_NAMESPACE;
using zv::jni::Access;
using zv::jni::ArrayOps;
using zv::jni::JavaObject;
using zv::jni::LocalRef;
using zv::jni::MissingFieldPolicy;
using zv::jni::Pinned;

#if ZV_JPEG_BITS == 8
using ImageArray = jbyteArray;
constexpr char kImageSignature[] = "[B";
constexpr char kCompressErrorLine[] = "ZorvaneJPEG8.compress: error\n";
#else
using ImageArray = jshortArray;
constexpr char kImageSignature[] = "[S";
constexpr char kCompressErrorLine[] = "ZorvaneJPEG12.compress: error\n";
#endif
static_assert(sizeof(ArrayOps<ImageArray>::Element) == sizeof(codec::Sample));

// The Java object of a call: a missing field fails the call, and messages
// go to its "errorMessage".
class CallObject : public JavaObject {
 public:
  CallObject(JNIEnv* env, jobject self, const char* method)
      : JavaObject(env, self, method, MissingFieldPolicy::failCall(), "errorMessage") {}
};

template <typename Context>
void storeMessage(void* context, const char* text) noexcept {
  static_cast<Context*>(context)->object.store(text);
}

struct CompressContext {
  JavaObject& object;
  jfieldID compressedStream;
  char reason[160];
};

// Stores the finished stream into "compressedStream" as a new array of exactly its length.
const char* takeStream(void* context, const codec::StreamChunk* first, std::uint64_t length) noexcept {
  auto& ctx = *static_cast<CompressContext*>(context);
  JNIEnv* env = ctx.object.env();
  if (length > zv::jni::kMaxJavaArrayLength) {
    std::snprintf(ctx.reason, sizeof ctx.reason, "internalCompress(): a stream of %llu bytes does not fit a Java array",
                  static_cast<unsigned long long>(length));
    return ctx.reason;
  }
  LocalRef<jbyteArray> stream(env, env->NewByteArray(static_cast<jsize>(length)));
  if (!stream.get()) {
    zv::jni::clearException(env);
    std::snprintf(ctx.reason, sizeof ctx.reason, "internalCompress(): no memory for a stream of %llu bytes",
                  static_cast<unsigned long long>(length));
    return ctx.reason;
  }
  jsize at = 0;
  for (const codec::StreamChunk* c = first; c != nullptr; c = c->next) {
    const auto size = static_cast<jsize>(c->size);
    env->SetByteArrayRegion(stream.get(), at, size, reinterpret_cast<const jbyte*>(c->data));
    at += size;
  }
  env->SetObjectField(ctx.object.self(), ctx.compressedStream, stream.get());
  return nullptr;
}

bool compressCall(JNIEnv* env, jobject self) {
  CallObject object(env, self, "internalCompress");
  const jfieldID width = object.find("width", "I");
  const jfieldID height = object.find("height", "I");
  const jfieldID quality = object.find("quality", "I");
  const jfieldID image = object.find("image", kImageSignature);
  const jfieldID compressedStream = object.find("compressedStream", "[B");
  if (!width || !height || !quality || !image || !compressedStream) return false;
#if ZV_JPEG_BITS == 12
  const jfieldID rightShift = object.find("rightShift", "I");
  if (!rightShift) return false;
#endif

  LocalRef<ImageArray> imageArray(env, static_cast<ImageArray>(env->GetObjectField(self, image)));
  if (!imageArray.get()) return object.fail("\"image\" is null");
  Pinned<ImageArray, Access::ReadOnly> samples(env, imageArray.get());
  if (!samples.data()) return object.fail("could not pin \"image\"");

  CompressContext context{object, compressedStream, {}};
  const codec::CompressJob job{reinterpret_cast<const codec::Sample*>(samples.data()), samples.size(),
                               env->GetIntField(self, width), env->GetIntField(self, height),
                               env->GetIntField(self, quality)};
  const codec::CompressCallbacks callbacks{&context, storeMessage<CompressContext>, takeStream};
  int shift = 0;
  if (!codec::compress(job, callbacks, &shift)) return false;
#if ZV_JPEG_BITS == 12
  // Only a stream that was made needs its shift recorded; a failed call
  // leaves "compressedStream" and "rightShift" matching each other.
  if (shift > 0) env->SetIntField(self, rightShift, shift);
#endif
  return true;
}

struct DecompressContext {
  JavaObject& object;
  LocalRef<ImageArray> array;
  std::optional<Pinned<ImageArray, Access::ReadWrite>> pinned;
  char reason[160];
};

// Makes the new image array once the stream's geometry is known, and pins it.
codec::Sample* makeImage(void* context, std::uint64_t count, const char** reason) noexcept {
  auto& ctx = *static_cast<DecompressContext*>(context);
  JNIEnv* env = ctx.object.env();
  *reason = ctx.reason;
  if (count > zv::jni::kMaxJavaArrayLength) {
    std::snprintf(ctx.reason, sizeof ctx.reason,
                  "internalDecompress(): an image of %llu samples does not fit a Java array",
                  static_cast<unsigned long long>(count));
    return nullptr;
  }
  ctx.array.reset(ArrayOps<ImageArray>::make(env, static_cast<jsize>(count)));
  if (!ctx.array.get()) {
    zv::jni::clearException(env);
    std::snprintf(ctx.reason, sizeof ctx.reason, "internalDecompress(): no memory for an image of %llu samples",
                  static_cast<unsigned long long>(count));
    return nullptr;
  }
  ctx.pinned.emplace(env, ctx.array.get());
  if (!ctx.pinned->data()) {
    ctx.pinned.reset();
    std::snprintf(ctx.reason, sizeof ctx.reason, "internalDecompress(): could not pin the new image");
    return nullptr;
  }
  return reinterpret_cast<codec::Sample*>(ctx.pinned->data());
}

bool decompressCall(JNIEnv* env, jobject self) {
  CallObject object(env, self, "internalDecompress");
  const jfieldID compressedStream = object.find("compressedStream", "[B");
  const jfieldID image = object.find("image", kImageSignature);
  if (!compressedStream || !image) return false;
  unsigned leftShift = 0;
#if ZV_JPEG_BITS == 12
  const jfieldID rightShift = object.find("rightShift", "I");
  if (!rightShift) return false;
  leftShift = zv::jpeg::leftShiftFromField(env->GetIntField(self, rightShift));
#endif

  // The stream is copied once, so no Java array stays pinned while decoding.
  std::vector<unsigned char> stream;
  {
    LocalRef<jbyteArray> streamArray(env, static_cast<jbyteArray>(env->GetObjectField(self, compressedStream)));
    if (!streamArray.get()) return object.fail("\"compressedStream\" is null");
    stream.resize(static_cast<std::size_t>(env->GetArrayLength(streamArray.get())));
    env->GetByteArrayRegion(streamArray.get(), 0, static_cast<jsize>(stream.size()),
                            reinterpret_cast<jbyte*>(stream.data()));
  }

  DecompressContext context{object, LocalRef<ImageArray>(env), std::nullopt, {}};
  const codec::DecompressJob job{stream.data(), stream.size(), leftShift};
  const codec::DecompressCallbacks callbacks{&context, storeMessage<DecompressContext>, makeImage};
  const bool ok = codec::decompress(job, callbacks);
  // The new image goes to Java even after a failure: it holds the rows decoded so far.
  if (context.pinned) {
    context.pinned->release();
    env->SetObjectField(self, image, context.array.get());
  }
  return ok;
}

// The one place where C++ exceptions of an export stop: they fail the call
// with their text in "errorMessage".
template <typename Call>
bool guarded(JNIEnv* env, jobject self, const char* method, Call call) noexcept {
  return zv::jni::guarded(
      env, [&] { return call(env, self); },
      [&](const zv::jni::CaughtFailure& failure) { return CallObject(env, self, method).fail("%s", failure.what); });
}

}  // namespace

extern "C" JNIEXPORT jboolean JNICALL ZV_EXPORT(internalCompress)(JNIEnv* env, jobject self) {
  const bool ok = guarded(env, self, "internalCompress", compressCall);
  if (!ok) {
    std::fputs(kCompressErrorLine, stdout);
    std::fflush(stdout);
  }
  return ok ? JNI_TRUE : JNI_FALSE;
}

extern "C" JNIEXPORT jboolean JNICALL ZV_EXPORT(internalDecompress)(JNIEnv* env, jobject self) {
  return guarded(env, self, "internalDecompress", decompressCall) ? JNI_TRUE : JNI_FALSE;
}
