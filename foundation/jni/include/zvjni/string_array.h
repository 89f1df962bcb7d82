// Reading a Java String[] (for example a list of command-line style options).
#pragma once

#include <jni.h>

#include <string>
#include <utility>
#include <vector>

#include "local_ref.h"
#include "utf_string.h"

namespace zv::jni {

// The strings of the array in order, or the reason they could not be read.
struct StringArray {
  std::vector<std::string> strings;
  std::string error;  // empty when every element was read
  [[nodiscard]] bool ok() const noexcept { return error.empty(); }
};

// Reads every element. A null array, a null element or an element the JVM
// would not hand out fails the read (its exception cleared), naming the element.
[[nodiscard]] inline StringArray readStringArray(JNIEnv* env, jobjectArray array) {
  StringArray result;
  auto fail = [&result](std::string reason) {
    result.strings.clear();
    result.error = std::move(reason);
    return std::move(result);
  };
  if (!array) return fail("the array is null");
  const jsize count = env->GetArrayLength(array);
  result.strings.reserve(static_cast<std::size_t>(count));
  for (jsize i = 0; i < count; ++i) {
    LocalRef<jstring> element(env, static_cast<jstring>(env->GetObjectArrayElement(array, i)));
    if (clearException(env)) return fail("element " + std::to_string(i) + " could not be read");
    if (!element) return fail("element " + std::to_string(i) + " is null");
    UtfChars chars(env, element.get());
    if (!chars.c_str()) return fail("element " + std::to_string(i) + " could not be read");
    result.strings.emplace_back(chars.c_str());
  }
  return result;
}

}  // namespace zv::jni
