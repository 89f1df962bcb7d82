// The JNI exports of one JPEG bridge library: internalCompress and
// internalDecompress of zorvane.kx.image.codecJPEG8 (8-bit build) or
// codecJPEG12 (12-bit build). They read and check the Java object's fields,
// run the codec core and write the results back; every failure becomes a
// false result with its reason in "errorMessage", and no Java exception is
// left pending.
//
// No copy of a whole image is made on the way: compression reads the image
// in bands of rows (Get<Type>ArrayRegion), and decompression decodes straight
// into the new array, held in the critical form while the library runs (it
// makes no JNI call then: its messages wait until the array is released).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include <zvjni/array_ops.h>
#include <zvjni/checked_jsize.h>
#include <zvjni/exceptions.h>
#include <zvjni/guarded.h>
#include <zvjni/java_object.h>
#include <zvjni/local_ref.h>
#include <zvjni/new_array.h>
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
using zv::jni::clearException;
using zv::jni::CriticalPinned;
using zv::jni::JavaObject;
using zv::jni::LocalRef;
using zv::jni::MissingFieldPolicy;
using zv::jni::toJsize;

#if ZV_JPEG_BITS == 8
using ImageArray = jbyteArray;
constexpr char kImageSignature[] = "[B";
constexpr char kCompressErrorLine[] = "ZorvaneJPEG8.compress: error\n";
#else
using ImageArray = jshortArray;
constexpr char kImageSignature[] = "[S";
constexpr char kCompressErrorLine[] = "ZorvaneJPEG12.compress: error\n";
#endif
using Element = ArrayOps<ImageArray>::Element;
static_assert(sizeof(Element) == sizeof(codec::Sample));

// The Java object of a call: a missing field fails the call, and messages
// go to its "errorMessage".
JavaObject callObject(JNIEnv* env, jobject self, const char* method) {
  return JavaObject(env, self, method, MissingFieldPolicy::failCall(), "errorMessage");
}

template <typename Context>
void storeMessage(void* context, const char* text) noexcept {
  static_cast<Context*>(context)->object.store(text);
}

struct CompressContext {
  JavaObject& object;
  ImageArray image;
  jfieldID compressedStream;
  char reason[160];
};

// Copies a band of the caller's samples out of the Java array.
const char* readSamples(void* context, std::uint64_t first, std::size_t count, codec::Sample* to) noexcept {
  auto& ctx = *static_cast<CompressContext*>(context);
  JNIEnv* env = ctx.object.env();
  const auto at = toJsize(first);
  const auto n = toJsize(count);
  if (at && n) ArrayOps<ImageArray>::read(env, ctx.image, *at, *n, reinterpret_cast<Element*>(to));
  if (!at || !n || clearException(env)) {
    std::snprintf(ctx.reason, sizeof ctx.reason, "internalCompress(): could not read \"image\" at sample %llu",
                  static_cast<unsigned long long>(first));
    return ctx.reason;
  }
  return nullptr;
}

// Stores the finished stream into "compressedStream" as a new array of exactly its length.
const char* takeStream(void* context, const codec::StreamChunk* first, std::uint64_t length) noexcept {
  auto& ctx = *static_cast<CompressContext*>(context);
  JNIEnv* env = ctx.object.env();
  const auto total = toJsize(length);
  if (!total) {
    std::snprintf(ctx.reason, sizeof ctx.reason, "internalCompress(): a stream of %llu bytes does not fit a Java array",
                  static_cast<unsigned long long>(length));
    return ctx.reason;
  }
  auto writeChunks = [&](jbyteArray array) {
    jsize at = 0;
    for (const codec::StreamChunk* c = first; c != nullptr; c = c->next) {
      const auto size = static_cast<jsize>(c->size);  // the chunks add up to total
      ArrayOps<jbyteArray>::write(env, array, at, size, reinterpret_cast<const jbyte*>(c->data));
      at += size;
    }
  };
  LocalRef<jbyteArray> stream(env, zv::jni::newFilledArray<jbyteArray>(env, *total, writeChunks));
  if (!stream) {
    std::snprintf(ctx.reason, sizeof ctx.reason, "internalCompress(): no memory for a stream of %llu bytes",
                  static_cast<unsigned long long>(length));
    return ctx.reason;
  }
  env->SetObjectField(ctx.object.self(), ctx.compressedStream, stream.get());
  return nullptr;
}

#if ZV_JPEG_BITS == 12
// The right shift that brings the image's first width x height samples into
// 12 bits, found in one pass over the array held in the critical form.
bool findRightShift(JavaObject& object, jshortArray image, jint width, jint height, unsigned* shift) {
  CriticalPinned<jshortArray, Access::ReadOnly> samples(object.env(), image);
  if (!samples.data()) return object.fail("could not pin \"image\"");
  const std::uint64_t pixels = std::uint64_t(width > 0 ? width : 0) * std::uint64_t(height > 0 ? height : 0);
  const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(pixels, samples.size()));
  *shift = zv::jpeg::rightShiftFor(zv::jpeg::largestSample(samples.data(), count));
  return true;
}
#endif

bool compressCall(JNIEnv* env, jobject self) {
  JavaObject object = callObject(env, self, "internalCompress");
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
  if (!imageArray) return object.fail("\"image\" is null");
  codec::CompressJob job{static_cast<std::uint64_t>(env->GetArrayLength(imageArray.get())),
                         env->GetIntField(self, width), env->GetIntField(self, height), env->GetIntField(self, quality),
                         0};
#if ZV_JPEG_BITS == 12
  if (!findRightShift(object, imageArray.get(), job.width, job.height, &job.rightShift)) return false;
#endif

  CompressContext context{object, imageArray.get(), compressedStream, {}};
  const codec::CompressCallbacks callbacks{&context, storeMessage<CompressContext>, readSamples, takeStream};
  if (!codec::compress(job, callbacks)) return false;
#if ZV_JPEG_BITS == 12
  // Only a stream that was made needs its shift recorded; a failed call
  // leaves "compressedStream" and "rightShift" matching each other.
  if (job.rightShift > 0) env->SetIntField(self, rightShift, static_cast<jint>(job.rightShift));
#endif
  return true;
}

// The state of one decompression. While the new image is held in the
// critical form no JNI call may be made, so the library's messages of that
// time wait in `pending` (only the last one matters: each replaces
// "errorMessage") and are stored once the image is released.
struct DecompressContext {
  JavaObject& object;
  LocalRef<ImageArray> image;
  std::optional<CriticalPinned<ImageArray, Access::ReadWrite>> pinned;
  unsigned leftShift;
  bool messagePending;
  char pending[256];
  char reason[160];
};

void storeDecompressMessage(void* context, const char* text) noexcept {
  auto& ctx = *static_cast<DecompressContext*>(context);
  if (!ctx.pinned) {
    ctx.object.store(text);
    return;
  }
  std::snprintf(ctx.pending, sizeof ctx.pending, "%s", text);
  ctx.messagePending = true;
}

// Refuses, right after the header, an image no Java array can hold.
const char* acceptImage(void* context, std::uint64_t count) noexcept {
  auto& ctx = *static_cast<DecompressContext*>(context);
  if (zv::jni::fitsJavaArray(count)) return nullptr;
  std::snprintf(ctx.reason, sizeof ctx.reason,
                "internalDecompress(): an image of %llu samples does not fit a Java array",
                static_cast<unsigned long long>(count));
  return ctx.reason;
}

// Makes the new image array once decoding has started and holds it in the
// critical form, so the rows are decoded straight into it.
codec::Sample* makeImage(void* context, std::uint64_t count, const char** reason) noexcept {
  auto& ctx = *static_cast<DecompressContext*>(context);
  JNIEnv* env = ctx.object.env();
  *reason = acceptImage(context, count);
  if (*reason) return nullptr;
  ctx.image.reset(ArrayOps<ImageArray>::make(env, static_cast<jsize>(count)));
  if (!ctx.image) {
    clearException(env);
    std::snprintf(ctx.reason, sizeof ctx.reason, "internalDecompress(): no memory for an image of %llu samples",
                  static_cast<unsigned long long>(count));
    *reason = ctx.reason;
    return nullptr;
  }
  ctx.pinned.emplace(env, ctx.image.get());
  if (!ctx.pinned->data()) {
    ctx.pinned.reset();
    std::snprintf(ctx.reason, sizeof ctx.reason, "internalDecompress(): could not pin the new image");
    *reason = ctx.reason;
    return nullptr;
  }
  return reinterpret_cast<codec::Sample*>(ctx.pinned->data());
}

// Releases the new image; a whole decode first gets the caller's left shift
// (12-bit build), a partial one keeps its samples as decoded.
void imageDone(void* context, bool ok) noexcept {
  auto& ctx = *static_cast<DecompressContext*>(context);
#if ZV_JPEG_BITS == 12
  if (ok) zv::jpeg::shiftLeft(ctx.pinned->data(), ctx.pinned->size(), ctx.leftShift);
#else
  (void)ok;
#endif
  ctx.pinned.reset();
  if (ctx.messagePending) ctx.object.store(ctx.pending);
  ctx.messagePending = false;
}

bool decompressCall(JNIEnv* env, jobject self) {
  JavaObject object = callObject(env, self, "internalDecompress");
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
    if (!streamArray) return object.fail("\"compressedStream\" is null");
    stream.resize(static_cast<std::size_t>(env->GetArrayLength(streamArray.get())));
    env->GetByteArrayRegion(streamArray.get(), 0, static_cast<jsize>(stream.size()),
                            reinterpret_cast<jbyte*>(stream.data()));
  }

  DecompressContext context{object, LocalRef<ImageArray>(env), std::nullopt, leftShift, false, {}, {}};
  const codec::DecompressJob job{stream.data(), stream.size()};
  const codec::DecompressCallbacks callbacks{&context, storeDecompressMessage, acceptImage, makeImage, imageDone};
  const bool ok = codec::decompress(job, callbacks);
  // The new image goes to Java even after a failure: it holds the rows decoded so far.
  if (context.image) env->SetObjectField(self, image, context.image.get());
  return ok;
}

// The one place where C++ exceptions of an export stop: they fail the call
// with their text in "errorMessage".
template <typename Call>
bool guarded(JNIEnv* env, jobject self, const char* method, Call call) noexcept {
  return zv::jni::guarded(
      env, [&] { return call(env, self); },
      [&](const zv::jni::CaughtFailure& failure) { return callObject(env, self, method).fail("%s", failure.what); });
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
