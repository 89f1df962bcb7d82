// JNI exports of codecPY: read the fields of the Java object, check them,
// call the codec core and write the results back. No exception reaches Java:
// every failure is the call's return value.
#include <jni.h>
#include <zvjni/checked_jsize.h>
#include <zvjni/exceptions.h>
#include <zvjni/guarded.h>
#include <zvjni/java_object.h>
#include <zvjni/local_ref.h>
#include <zvjni/pinned.h>

#include "core/codec_driver.h"
#include "zorvane_kx_image_codecPY.h"

namespace {

using namespace zv::multires;
using zv::jni::Access;
using zv::jni::clearException;
using zv::jni::JavaObject;
using zv::jni::MissingFieldPolicy;
using zv::jni::Pinned;

// A field the Java class lacks reads as 0 and a write to it is dropped, each
// with its line on standard output; the call goes on.
constexpr MissingFieldPolicy kMissingFields =
    MissingFieldPolicy::readAsZero("Error :Codec.GetJavaIntMember: GetStaticFieldID returned null",
                                   "Error :Codec.GetJavaIntMember: SetFieldID returned null");

// The codec's state of one call over its Java object: the working copies of
// "counter", "state" and "sizeCircular", read first and written back when the
// call ends, on every path.
class Codec {
public:
    Codec(JNIEnv* env, jobject self) : object(env, self, "codecPY", kMissingFields) {
        counter = object.getInt("counter");
        state = object.getInt("state");
        sizeCircular = object.getInt("sizeCircular");
    }
    ~Codec() {
        object.setInt("counter", counter);
        object.setInt("state", state);
    }
    Codec(const Codec&) = delete;
    Codec& operator=(const Codec&) = delete;

    JavaObject object;
    jint counter = 0;
    jint state = 0;
    jint sizeCircular = 0;
};

jint compressCall(JNIEnv* env, jobject self) {
    Codec codec(env, self);
    const jint heightOrig = codec.object.getInt("heightOrig");
    const jint widthOrig = codec.object.getInt("widthOrig");
    const jint quantif = codec.object.getInt("quantif");
    const auto dest = codec.object.getObject<jintArray>("dest", "[I");

    CompressOutcome outcome;
    {
        Pinned<jintArray, Access::ReadOnly> pixels(env, dest.get());
        if (pixels.failed()) return kOutOfMemory;
        CompressRequest request;
        request.pixels = reinterpret_cast<const int32_t*>(pixels.data());
        request.pixelsLength = pixels.length();
        request.heightOrig = heightOrig;
        request.widthOrig = widthOrig;
        request.quantif = quantif;
        request.counter = codec.counter;
        request.destinationLength = pixels.length();
        outcome = compressImage(request);
    }
    if (outcome.result != kOk) return outcome.result;
    const auto words = zv::jni::toJsize(outcome.stream.size());
    if (!words) return kInternalError;
    env->SetIntArrayRegion(dest.get(), codec.counter, *words, reinterpret_cast<const jint*>(outcome.stream.data()));
    if (clearException(env)) return kInternalError;
    codec.counter += *words;
    return kOk;
}

jint decompressCall(JNIEnv* env, jobject self) {
    Codec codec(env, self);
    jint height = codec.object.getInt("height");
    jint width = codec.object.getInt("width");
    struct SizesWriteBack {
        Codec& codec;
        jint& height;
        jint& width;
        ~SizesWriteBack() {
            codec.object.setInt("height", height);
            codec.object.setInt("width", width);
        }
    } writeBack{codec, height, width};
    if (codec.counter == -1) return kInputExhausted;

    const auto firstBuffer = codec.object.getObject<jbyteArray>("firstBuffer", "[B");
    const auto dest = codec.object.getObject<jintArray>("dest", "[I");
    DecompressOutcome outcome;
    {
        Pinned<jbyteArray, Access::ReadOnly> bytes(env, firstBuffer.get());
        if (bytes.failed()) return kOutOfMemory;
        DecompressRequest request;
        request.bytes = reinterpret_cast<const uint8_t*>(bytes.data());
        request.bytesLength = bytes.length();
        request.sizeCircular = codec.sizeCircular;
        request.counter = codec.counter;
        request.state = codec.state;
        request.pixelsLength = dest ? env->GetArrayLength(dest.get()) : -1;
        request.height = height;
        request.width = width;
        outcome = decompressImage(request);
    }
    codec.counter = outcome.call.counter;
    codec.state = outcome.call.state;
    height = outcome.height;
    width = outcome.width;
    if (!outcome.pixels.empty()) {
        const auto count = zv::jni::toJsize(outcome.pixels.size());
        if (!count) return kInternalError;
        env->SetIntArrayRegion(dest.get(), 0, *count, reinterpret_cast<const jint*>(outcome.pixels.data()));
        if (clearException(env)) return kInternalError;
    }
    return outcome.result;
}

// Our own C++ failures stop at the boundary as return values.
template <typename Call>
jint guarded(JNIEnv* env, Call call) noexcept {
    return zv::jni::guarded(env, call, [](const zv::jni::CaughtFailure& failure) {
        return failure.kind == zv::jni::CaughtFailure::Kind::OutOfMemory ? kOutOfMemory : kInternalError;
    });
}

}  // namespace

extern "C" JNIEXPORT jint JNICALL Java_zorvane_kx_image_codecPY_compress(JNIEnv* env, jobject self) {
    return guarded(env, [&] { return compressCall(env, self); });
}

extern "C" JNIEXPORT jint JNICALL Java_zorvane_kx_image_codecPY_decompress(JNIEnv* env, jobject self) {
    return guarded(env, [&] { return decompressCall(env, self); });
}
