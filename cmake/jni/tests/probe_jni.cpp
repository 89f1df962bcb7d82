#include "zvharness_Probe.h"

extern "C" JNIEXPORT jint JNICALL Java_zvharness_Probe_sum(JNIEnv* env, jclass, jintArray values) {
    if (!values) return -1;
    jsize n = env->GetArrayLength(values);
    jint* p = env->GetIntArrayElements(values, nullptr);
    if (!p) return -1;
    jint s = 0;
    for (jsize i = 0; i < n; ++i) s += p[i];
    env->ReleaseIntArrayElements(values, p, JNI_ABORT);
    return s;
}

extern "C" JNIEXPORT void JNICALL Java_zvharness_Probe_careless(JNIEnv* env, jclass cls) {
    jmethodID m = env->GetStaticMethodID(cls, "thrower", "()V");
    env->CallStaticVoidMethod(cls, m);
    jclass again = env->FindClass("java/lang/String");  // a JNI call with the exception still pending
    (void)again;
}

extern "C" JNIEXPORT void JNICALL Java_zvharness_Probe_carelessCritical(JNIEnv* env, jclass, jintArray values) {
    void* held = env->GetPrimitiveArrayCritical(values, nullptr);
    if (!held) return;
    jsize n = env->GetArrayLength(values);  // a JNI call inside the critical region
    (void)n;
    env->ReleasePrimitiveArrayCritical(values, held, JNI_ABORT);
}
