// The JNI calls of each primitive array type, under one name per operation,
// so that code over byte[], short[] and int[] is written once.
#pragma once

#include <jni.h>

namespace zv::jni {

template <typename Array>
struct ArrayOps;

#define ZV_JNI_ARRAY_OPS(ArrayType, ElementType, Name)                                                  \
  template <>                                                                                           \
  struct ArrayOps<ArrayType> {                                                                          \
    using Element = ElementType;                                                                        \
    static ArrayType make(JNIEnv* env, jsize n) { return env->New##Name##Array(n); }                    \
    static Element* pin(JNIEnv* env, ArrayType a) { return env->Get##Name##ArrayElements(a, nullptr); } \
    static void unpin(JNIEnv* env, ArrayType a, Element* p, jint mode) {                                \
      env->Release##Name##ArrayElements(a, p, mode);                                                    \
    }                                                                                                   \
    static void read(JNIEnv* env, ArrayType a, jsize at, jsize n, Element* to) {                        \
      env->Get##Name##ArrayRegion(a, at, n, to);                                                        \
    }                                                                                                   \
    static void write(JNIEnv* env, ArrayType a, jsize at, jsize n, const Element* from) {               \
      env->Set##Name##ArrayRegion(a, at, n, from);                                                      \
    }                                                                                                   \
  };

ZV_JNI_ARRAY_OPS(jbyteArray, jbyte, Byte)
ZV_JNI_ARRAY_OPS(jshortArray, jshort, Short)
ZV_JNI_ARRAY_OPS(jintArray, jint, Int)
ZV_JNI_ARRAY_OPS(jfloatArray, jfloat, Float)
ZV_JNI_ARRAY_OPS(jdoubleArray, jdouble, Double)

#undef ZV_JNI_ARRAY_OPS

}  // namespace zv::jni
