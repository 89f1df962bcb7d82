// JNI exports of codecPY: read the fields of the Java object, check them,
// call the codec core and write the results back. No exception reaches Java:
// every failure is the call's return value.
#include <jni.h>

#include <cstdio>
#include <new>
#include <type_traits>

#include <zvjni/jni_support.h>

#include "core/codec_driver.h"
#include "zorvane_kx_image_codecPY.h"

namespace {

using namespace zv::multires;
using zv::jni::Access;
using zv::jni::clearException;
using zv::jni::Pinned;

// The Java object of one call: its int fields by name, its array fields, and
// the working copies of "counter" and "state", written back when the call ends.
class Codec {
public:
    Codec(JNIEnv* env, jobject self) : env_(env), self_(self), class_(env->GetObjectClass(self)) {
        counter = GetJavaIntMember("counter");
        state = GetJavaIntMember("state");
        sizeCircular = GetJavaIntMember("sizeCircular");
    }
    ~Codec() {
        SetJavaIntMember("counter", counter);
        SetJavaIntMember("state", state);
        env_->DeleteLocalRef(class_);
    }
    Codec(const Codec&) = delete;
    Codec& operator=(const Codec&) = delete;

    // A missing field reads as 0.
    jint GetJavaIntMember(const char* name) {
        jfieldID id = env_->GetFieldID(class_, name, "I");
        if (!id) {
            clearException(env_);
            std::fputs("Error :Codec.GetJavaIntMember: GetStaticFieldID returned null\n", stdout);
            std::fflush(stdout);
            return 0;
        }
        return env_->GetIntField(self_, id);
    }
    // A write to a missing field is dropped.
    void SetJavaIntMember(const char* name, jint value) {
        jfieldID id = env_->GetFieldID(class_, name, "I");
        if (!id) {
            clearException(env_);
            std::fputs("Error :Codec.GetJavaIntMember: SetFieldID returned null\n", stdout);
            std::fflush(stdout);
            return;
        }
        env_->SetIntField(self_, id, value);
    }
    // The array in a field; null when the field is null or missing.
    template <typename Array>
    Array arrayField(const char* name, const char* signature) {
        jfieldID id = env_->GetFieldID(class_, name, signature);
        if (!id) {
            clearException(env_);
            return nullptr;
        }
        return static_cast<Array>(env_->GetObjectField(self_, id));
    }

    jint counter = 0;
    jint state = 0;
    jint sizeCircular = 0;

private:
    JNIEnv* env_;
    jobject self_;
    jclass class_;
};

jint compressCall(JNIEnv* env, jobject self) {
    Codec codec(env, self);
    const jint heightOrig = codec.GetJavaIntMember("heightOrig");
    const jint widthOrig = codec.GetJavaIntMember("widthOrig");
    const jint quantif = codec.GetJavaIntMember("quantif");
    const jintArray dest = codec.arrayField<jintArray>("dest", "[I");

    CompressOutcome outcome;
    {
        Pinned<jintArray, Access::ReadOnly> pixels(env, dest);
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
    const jsize words = static_cast<jsize>(outcome.stream.size());
    env->SetIntArrayRegion(dest, codec.counter, words, reinterpret_cast<const jint*>(outcome.stream.data()));
    if (clearException(env)) return kInternalError;
    codec.counter += words;
    return kOk;
}

jint decompressCall(JNIEnv* env, jobject self) {
    Codec codec(env, self);
    jint height = codec.GetJavaIntMember("height");
    jint width = codec.GetJavaIntMember("width");
    struct SizesWriteBack {
        Codec& codec;
        jint& height;
        jint& width;
        ~SizesWriteBack() {
            codec.SetJavaIntMember("height", height);
            codec.SetJavaIntMember("width", width);
        }
    } writeBack{codec, height, width};
    if (codec.counter == -1) return kInputExhausted;

    const jbyteArray firstBuffer = codec.arrayField<jbyteArray>("firstBuffer", "[B");
    const jintArray dest = codec.arrayField<jintArray>("dest", "[I");
    DecompressOutcome outcome;
    {
        Pinned<jbyteArray, Access::ReadOnly> bytes(env, firstBuffer);
        if (bytes.failed()) return kOutOfMemory;
        DecompressRequest request;
        request.bytes = reinterpret_cast<const uint8_t*>(bytes.data());
        request.bytesLength = bytes.length();
        request.sizeCircular = codec.sizeCircular;
        request.counter = codec.counter;
        request.state = codec.state;
        request.pixelsLength = dest ? env->GetArrayLength(dest) : -1;
        request.height = height;
        request.width = width;
        outcome = decompressImage(request);
    }
    codec.counter = outcome.call.counter;
    codec.state = outcome.call.state;
    height = outcome.height;
    width = outcome.width;
    if (!outcome.pixels.empty()) {
        env->SetIntArrayRegion(dest, 0, static_cast<jsize>(outcome.pixels.size()),
                               reinterpret_cast<const jint*>(outcome.pixels.data()));
        if (clearException(env)) return kInternalError;
    }
    return outcome.result;
}

// Our own C++ failures stop at the boundary as return values.
template <typename Call>
jint guarded(JNIEnv* env, Call call) {
    try {
        return call();
    } catch (const std::bad_alloc&) {
        clearException(env);
        return kOutOfMemory;
    } catch (...) {
        clearException(env);
        return kInternalError;
    }
}

}  // namespace

extern "C" JNIEXPORT jint JNICALL Java_zorvane_kx_image_codecPY_compress(JNIEnv* env, jobject self) {
    return guarded(env, [&] { return compressCall(env, self); });
}

extern "C" JNIEXPORT jint JNICALL Java_zorvane_kx_image_codecPY_decompress(JNIEnv* env, jobject self) {
    return guarded(env, [&] { return decompressCall(env, self); });
}
