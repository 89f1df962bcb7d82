// The one boundary of an export: C++ exceptions of the call, bad_alloc
// included, stop here and become the export's failure result. Nothing is
// ever raised into Java from here, and nothing the JVM raised is left pending
// on the failure path.
#pragma once

#include <jni.h>

#include <exception>
#include <new>
#include <type_traits>

#include "exceptions.h"

namespace zv::jni {

// A C++ failure caught at the boundary.
struct CaughtFailure {
  enum class Kind { OutOfMemory, Exception, Unknown };
  Kind kind;
  const char* what;  // "out of memory", the exception's what(), or "unexpected failure"
};

// Returns call()'s result. When it throws, any pending Java exception is
// cleared and onFailure(const CaughtFailure&) gives the result instead; if
// onFailure throws as well, the result is a value-initialised Result.
template <typename Call, typename OnFailure>
[[nodiscard]] auto guarded(JNIEnv* env, Call&& call, OnFailure&& onFailure) noexcept -> std::invoke_result_t<Call> {
  using Result = std::invoke_result_t<Call>;
  auto fail = [&](CaughtFailure failure) noexcept -> Result {
    clearException(env);
    try {
      return onFailure(failure);
    } catch (...) {
      clearException(env);
      return Result{};
    }
  };
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return fail({CaughtFailure::Kind::OutOfMemory, "out of memory"});
  } catch (const std::exception& e) {
    return fail({CaughtFailure::Kind::Exception, e.what()});
  } catch (...) {
    return fail({CaughtFailure::Kind::Unknown, "unexpected failure"});
  }
}

}  // namespace zv::jni
