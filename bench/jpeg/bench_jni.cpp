// The natives of zvbench.JpegDirect: each library's image, stream and
// decoded image kept natively, and the library calls timed around nothing
// but themselves.
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "direct_jpeg.h"
#include "zvbench_JpegDirect.h"

namespace {

using namespace zv::bench;

struct Kept {
    std::vector<std::uint8_t> image8;
    std::vector<std::int16_t> image12;
    int width = 0;
    int height = 0;
    Stream stream;
    std::vector<unsigned char> input;
    std::unique_ptr<std::uint8_t[]> decoded8;
    std::unique_ptr<std::int16_t[]> decoded12;
};

Kept& kept(jint library) {
    static Kept libraries[4];
    return libraries[library >= 1 && library <= 3 ? library : 0];
}

template <typename Run>
jlong timed(Run run) {
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = run();
    const auto t1 = std::chrono::steady_clock::now();
    return ok ? static_cast<jlong>(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count()) : -1;
}

}  // namespace

extern "C" JNIEXPORT void JNICALL Java_zvbench_JpegDirect_setImage8(JNIEnv* env, jclass, jint library,
                                                                    jbyteArray samples, jint width, jint height) {
    Kept& k = kept(library);
    k.image8.resize(static_cast<std::size_t>(env->GetArrayLength(samples)));
    env->GetByteArrayRegion(samples, 0, static_cast<jsize>(k.image8.size()), reinterpret_cast<jbyte*>(k.image8.data()));
    k.width = width;
    k.height = height;
}

extern "C" JNIEXPORT void JNICALL Java_zvbench_JpegDirect_setImage12(JNIEnv* env, jclass, jshortArray samples,
                                                                     jint width, jint height) {
    Kept& k = kept(2);
    k.image12.resize(static_cast<std::size_t>(env->GetArrayLength(samples)));
    env->GetShortArrayRegion(samples, 0, static_cast<jsize>(k.image12.size()), k.image12.data());
    k.width = width;
    k.height = height;
}

extern "C" JNIEXPORT jlong JNICALL Java_zvbench_JpegDirect_compress(JNIEnv*, jclass, jint library, jint quality) {
    Kept& k = kept(library);
    switch (library) {
        case 1:
            return timed([&] { return gdcm8::compress(k.image8.data(), k.width, k.height, quality, k.stream); });
        case 2:
            return timed([&] { return gdcm12::compress(k.image12.data(), k.width, k.height, quality, k.stream); });
        case 3:
            return timed([&] { return turbo8::compress(k.image8.data(), k.width, k.height, quality, k.stream); });
        default:
            return -1;
    }
}

extern "C" JNIEXPORT jbyteArray JNICALL Java_zvbench_JpegDirect_stream(JNIEnv* env, jclass, jint library) {
    const Stream& s = kept(library).stream;
    jbyteArray out = env->NewByteArray(static_cast<jsize>(s.size));
    if (out) env->SetByteArrayRegion(out, 0, static_cast<jsize>(s.size), reinterpret_cast<const jbyte*>(s.bytes.get()));
    return out;
}

extern "C" JNIEXPORT jlong JNICALL Java_zvbench_JpegDirect_decompress(JNIEnv* env, jclass, jint library,
                                                                      jbyteArray stream) {
    Kept& k = kept(library);
    k.input.resize(static_cast<std::size_t>(env->GetArrayLength(stream)));
    env->GetByteArrayRegion(stream, 0, static_cast<jsize>(k.input.size()), reinterpret_cast<jbyte*>(k.input.data()));
    switch (library) {
        case 1:
            return timed([&] { return gdcm8::decompress(k.input.data(), k.input.size(), k.decoded8); });
        case 2:
            return timed([&] { return gdcm12::decompress(k.input.data(), k.input.size(), k.decoded12); });
        case 3:
            return timed([&] { return turbo8::decompress(k.input.data(), k.input.size(), k.decoded8); });
        default:
            return -1;
    }
}

extern "C" JNIEXPORT jbyteArray JNICALL Java_zvbench_JpegDirect_decoded8(JNIEnv* env, jclass, jint library) {
    Kept& k = kept(library);
    if (!k.decoded8) return nullptr;
    const auto n = static_cast<jsize>(std::size_t(k.width) * std::size_t(k.height));
    jbyteArray out = env->NewByteArray(n);
    if (out) env->SetByteArrayRegion(out, 0, n, reinterpret_cast<const jbyte*>(k.decoded8.get()));
    return out;
}

extern "C" JNIEXPORT jshortArray JNICALL Java_zvbench_JpegDirect_decoded12(JNIEnv* env, jclass) {
    Kept& k = kept(2);
    if (!k.decoded12) return nullptr;
    const auto n = static_cast<jsize>(std::size_t(k.width) * std::size_t(k.height));
    jshortArray out = env->NewShortArray(n);
    if (out) env->SetShortArrayRegion(out, 0, n, k.decoded12.get());
    return out;
}
