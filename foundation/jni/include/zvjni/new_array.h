// A new Java array filled from native memory: made, written and checked in
// one place, with nothing left pending for Java whatever fails.
#pragma once

#include <jni.h>

#include "array_ops.h"
#include "exceptions.h"
#include "local_ref.h"

namespace zv::jni {

// A new array of `count` elements, written by fill(array) (through
// ArrayOps<Array>::write or Set<Type>ArrayRegion), as a local reference the
// caller owns. Null with nothing pending when the JVM could not make the
// array or raised while it was filled.
template <typename Array, typename Fill>
[[nodiscard]] Array newFilledArray(JNIEnv* env, jsize count, Fill&& fill) {
  LocalRef<Array> array(env, ArrayOps<Array>::make(env, count));
  if (!array) {
    clearException(env);
    return nullptr;
  }
  fill(array.get());
  if (clearException(env)) return nullptr;
  return array.release();
}

// A new array holding the `count` elements at `from`; null as above.
template <typename Array>
[[nodiscard]] Array newArrayFrom(JNIEnv* env, jsize count, const typename ArrayOps<Array>::Element* from) {
  return newFilledArray<Array>(env, count, [&](Array array) {
    if (count > 0) ArrayOps<Array>::write(env, array, 0, count, from);
  });
}

}  // namespace zv::jni
