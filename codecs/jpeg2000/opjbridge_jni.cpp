// The JNI exports of opjbridge: internalEncodeImageToJ2K of
// org.openJpeg.OpenJPEGJavaEncoder and internalDecodeJ2KtoImage of
// org.openJpeg.OpenJPEGJavaDecoder. They read the Java object's fields and
// options, run the encoder or decoder core, and write the results back. The
// library's messages go to the object's logMessage and logError; no Java
// exception is left pending.
#include <jni.h>

#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include <zvjni/checked_jsize.h>
#include <zvjni/exceptions.h>
#include <zvjni/guarded.h>
#include <zvjni/java_object.h>
#include <zvjni/local_ref.h>
#include <zvjni/new_array.h>
#include <zvjni/pinned.h>
#include <zvjni/string_array.h>
#include <zvjni/string_callback.h>

#include "core/j2k_decoder.h"
#include "core/j2k_encoder.h"
#include "org_openJpeg_OpenJPEGJavaDecoder.h"
#include "org_openJpeg_OpenJPEGJavaEncoder.h"

namespace {

using namespace zv::j2k;
using zv::jni::Access;
using zv::jni::CriticalPinned;
using zv::jni::JavaObject;
using zv::jni::LocalRef;
using zv::jni::MissingFieldPolicy;
using zv::jni::Pinned;
using zv::jni::StringCallback;

// The texts of a call: the standard streams of the process, and the
// object's logMessage and logError.
class JavaReport : public Report {
 public:
  JavaReport(JNIEnv* env, jobject self) : message_(env, self, "logMessage"), error_(env, self, "logError") {}

  void out(const std::string& text) override {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
  }
  void err(const std::string& text) override {
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
  }
  void logMessage(const std::string& text) override { call(message_, text); }
  void logError(const std::string& text) override { call(error_, text); }

 private:
  void call(const StringCallback& method, const std::string& text) {
    if (method.valid() && !method(text.c_str())) err("C: Exception during call back method\n");
  }

  StringCallback message_;
  StringCallback error_;
};

// The argument vector: "ProgramName.exe", then the option texts, copied so
// the Java strings are released before parsing.
struct Arguments {
  std::vector<std::string> texts;
  std::vector<const char*> argv;
  std::string error;
};

Arguments readArguments(JNIEnv* env, jobjectArray options) {
  Arguments a;
  zv::jni::StringArray read = zv::jni::readStringArray(env, options);
  if (!read.ok()) {
    a.error = read.error;
    return a;
  }
  a.texts = std::move(read.strings);
  a.argv.push_back("ProgramName.exe");
  for (const std::string& t : a.texts) a.argv.push_back(t.c_str());
  return a;
}

// A missing field of the peer reads as 0 or null; the core then reports
// what it could not do.
MissingFieldPolicy policy() { return MissingFieldPolicy::readAsZero(nullptr, nullptr); }

// The encoder's side of the Java object: the pixel fields read, the array
// the depth selects pinned for the encoding (the core calls back into Java
// through the report, so the pin is not the critical form), and the results
// stored.
class JavaEncoderFields {
 public:
  JavaEncoderFields(JNIEnv* env, jobject self, Report& report)
      : env_(env), object_(env, self, "internalEncodeImageToJ2K", policy()), report_(report) {}

  EncodeResult encode(EncodePlan& plan) {
    JavaPixels px;
    px.width = object_.getInt("width");
    px.height = object_.getInt("height");
    px.depth = object_.getInt("depth");
    switch (px.depth) {
      case 8:
        return encodeWith<jbyteArray>("image8", "[B", px, &JavaPixels::image8, &JavaPixels::image8Length, plan);
      case 16:
        return encodeWith<jshortArray>("image16", "[S", px, &JavaPixels::image16, &JavaPixels::image16Length, plan);
      case 24:
        return encodeWith<jintArray>("image24", "[I", px, &JavaPixels::image24, &JavaPixels::image24Length, plan);
      default:
        return encodeImage(plan, px, report_);
    }
  }

  // Copies the codestream into "compressedStream"; false (after saying why)
  // when the array cannot hold all of it.
  bool storeCodestream(const std::vector<uint8_t>& codestream) {
    auto array = object_.getObject<jbyteArray>("compressedStream", "[B");
    const jsize length = array.get() ? env_->GetArrayLength(array.get()) : 0;
    if (!array.get() || static_cast<size_t>(length) < codestream.size()) {
      report_.logError(
          formatText("internalEncodeImageToJ2K(): \"compressedStream\" holds %d bytes; the codestream has %zu\n",
                     static_cast<int>(length), codestream.size()));
      return false;
    }
    if (!codestream.empty()) {
      env_->SetByteArrayRegion(array.get(), 0, static_cast<jsize>(codestream.size()),
                               reinterpret_cast<const jbyte*>(codestream.data()));
    }
    return !zv::jni::clearException(env_);
  }

  // Stores the packed index as a new array of its size + 1 bytes.
  void storeIndex(const std::vector<uint8_t>& packed) {
    const auto length = zv::jni::toJsize(packed.size() + 1);
    if (!length) {
      report_.logError("internalEncodeImageToJ2K(): the index does not fit a Java array\n");
      return;
    }
    // The closing 0 is the new array's own.
    LocalRef<jbyteArray> array(env_, zv::jni::newFilledArray<jbyteArray>(env_, *length, [&](jbyteArray a) {
                                 if (!packed.empty())
                                   env_->SetByteArrayRegion(a, 0, *length - 1,
                                                            reinterpret_cast<const jbyte*>(packed.data()));
                               }));
    if (!array.get()) {
      report_.logError("internalEncodeImageToJ2K(): no memory for the index\n");
      return;
    }
    object_.setObject("compressedIndex", "[B", array.get());
  }

 private:
  template <typename Array, typename Sample>
  EncodeResult encodeWith(const char* name, const char* signature, JavaPixels px, const Sample* JavaPixels::*data,
                          size_t JavaPixels::*length, EncodePlan& plan) {
    auto array = object_.getObject<Array>(name, signature);
    Pinned<Array, Access::ReadOnly> pin(env_, array.get());
    if (pin.failed()) {
      report_.logError(formatText("internalEncodeImageToJ2K(): the elements of \"%s\" could not be had\n", name));
      return {};
    }
    if (pin.data()) {
      px.*data = reinterpret_cast<const Sample*>(pin.data());
      px.*length = pin.size();
    }
    return encodeImage(plan, px, report_);
  }

  JNIEnv* env_;
  JavaObject object_;
  Report& report_;
};

// The decoder's side of the Java object: the int fields and the lengths of
// the output arrays are read first, the codestream is pinned for the
// decoding, and the one output array the result names is pinned for the
// transfer.
class JavaDecoderCall {
 public:
  JavaDecoderCall(JNIEnv* env, jobject self) : env_(env), object_(env, self, "internalDecodeJ2KtoImage", policy()) {}

  DecoderFields fields() {
    DecoderFields f;
    f.skippedResolutions = object_.getInt("skippedResolutions");
    f.forceSignedOrUnsigned = object_.getInt("forceSignedOrUnsigned");
    return f;
  }

  OutputLengths lengths() {
    OutputLengths l;
    l.image8 = lengthOf<jbyteArray>(TargetArray::kImage8);
    l.image16 = lengthOf<jshortArray>(TargetArray::kImage16);
    l.image24 = lengthOf<jintArray>(TargetArray::kImage24);
    return l;
  }

  DecodeResult decode(DecoderPlan& plan, const OutputLengths& lengths, Report& report) {
    if (!plan.readsCompressedStream()) return decodeImage(plan, nullptr, 0, lengths, report);
    auto array = object_.getObject<jbyteArray>("compressedStream", "[B");
    Pinned<jbyteArray, Access::ReadOnly> pin(env_, array.get());
    return decodeImage(plan, reinterpret_cast<const uint8_t*>(pin.data()), pin.data() ? pin.size() : 0, lengths,
                       report);
  }

  void store(const DecodeResult& result, Report& report) {
    switch (result.target) {
      case TargetArray::kImage8:
        return store<jbyteArray>(result, report);
      case TargetArray::kImage16:
        return store<jshortArray>(result, report);
      case TargetArray::kImage24:
        return store<jintArray>(result, report);
      default:
        return;
    }
  }

 private:
  template <typename Array>
  static const char* signatureOf() {
    if constexpr (std::is_same_v<Array, jbyteArray>) return "[B";
    if constexpr (std::is_same_v<Array, jshortArray>) return "[S";
    return "[I";
  }

  template <typename Array>
  size_t lengthOf(TargetArray target) {
    auto array = object_.getObject<Array>(targetName(target), signatureOf<Array>());
    return array.get() ? static_cast<size_t>(env_->GetArrayLength(array.get())) : 0;
  }

  // The transfer makes no JNI call (its texts go to the process's standard
  // output only), so the array is held in the critical form.
  template <typename Array>
  void store(const DecodeResult& result, Report& report) {
    const char* name = targetName(result.target);
    auto array = object_.getObject<Array>(name, signatureOf<Array>());
    CriticalPinned<Array, Access::ReadWrite> pin(env_, array.get());
    if (!pin.data() || pin.size() < result.count) {
      pin.release();
      report.logError(formatText("internalDecodeJ2KtoImage(): the elements of \"%s\" could not be had\n", name));
      return;
    }
    storeDecodedImage(result, pin.data(), pin.size(), report);
  }

  JNIEnv* env_;
  JavaObject object_;
};

}  // namespace

extern "C" JNIEXPORT jlong JNICALL
Java_org_openJpeg_OpenJPEGJavaEncoder_internalEncodeImageToJ2K(JNIEnv* env, jobject self, jobjectArray options) {
  JavaReport report(env, self);
  return zv::jni::guarded(
      env,
      [&]() -> jlong {
        Arguments args = readArguments(env, options);
        if (!args.error.empty()) {
          report.logError("internalEncodeImageToJ2K(): the options could not be read: " + args.error + "\n");
          return -1;
        }
        EncodePlan plan = planEncoding(static_cast<int>(args.argv.size()), args.argv.data(), report);
        if (!plan.ok) return -1;
        JavaEncoderFields fields(env, self, report);
        const EncodeResult result = fields.encode(plan);
        // The index goes with the stream it describes: only once the
        // codestream is stored.
        if (!result.ok || !fields.storeCodestream(result.codestream)) return -1;
        if (result.indexed) fields.storeIndex(result.index);
        return static_cast<jlong>(result.codestream.size());
      },
      [&](const zv::jni::CaughtFailure& f) -> jlong {
        report.logError(std::string("internalEncodeImageToJ2K(): ") + f.what + "\n");
        return -1;
      });
}

extern "C" JNIEXPORT jint JNICALL Java_org_openJpeg_OpenJPEGJavaDecoder_internalDecodeJ2KtoImage(JNIEnv* env,
                                                                                                 jobject self,
                                                                                                 jobjectArray options) {
  JavaReport report(env, self);
  return zv::jni::guarded(
      env,
      [&]() -> jint {
        Arguments args = readArguments(env, options);
        if (!args.error.empty()) {
          report.logError("internalDecodeJ2KtoImage(): the options could not be read: " + args.error + "\n");
          return -1;
        }
        JavaDecoderCall call(env, self);
        DecoderPlan plan = planDecoding(static_cast<int>(args.argv.size()), args.argv.data(), call.fields(), report);
        if (plan.status != 0) return plan.status;
        const OutputLengths lengths = call.lengths();
        const DecodeResult result = call.decode(plan, lengths, report);
        call.store(result, report);
        return 1;
      },
      [&](const zv::jni::CaughtFailure& f) -> jint {
        report.logError(std::string("internalDecodeJ2KtoImage(): ") + f.what + "\n");
        return 1;
      });
}
