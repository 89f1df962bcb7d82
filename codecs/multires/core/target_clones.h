// Functions built for several processors, the loader choosing one when the
// library is loaded (GCC on x86-64 Linux): ZV_TARGET_CLONES("avx2",
// "default"). Every clone runs the same operations in the same order, so
// the choice changes no result. Under ThreadSanitizer the plain build runs
// alone: the loader's choosers run before its run time has started, and a
// binary with them crashes at load.
#pragma once

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__) && \
    !defined(__SANITIZE_THREAD__)
#define ZV_TARGET_CLONES(...) __attribute__((target_clones(__VA_ARGS__)))
#else
#define ZV_TARGET_CLONES(...)
#endif
