#!/usr/bin/env bash
# run-java-test.sh <java> <library path> <class path> <main class> [args...]
# Runs a Java test driver under -Xcheck:jni and judges its output: the run
# passes only when java exits with 0, the last line reads "N passed, 0 failed"
# with N > 0, and nothing reports a JNI check warning or an uncaught exception.
set -uo pipefail
java=$1 libpath=$2 classpath=$3 main=$4
shift 4

if [ -n "${ZV_SANITIZE:-}" ]; then
  # The JVM is not instrumented: preload the ASan runtime, leave SIGSEGV to the
  # JVM (it uses it for null checks and safepoints), and skip leak checks of the JVM's own memory.
  # libstdc++ comes along so that the ASan runtime finds the C++ runtime it
  # intercepts (exceptions thrown and caught inside a JNI library).
  export LD_PRELOAD="$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libstdc++.so)"
  export ASAN_OPTIONS="detect_leaks=0:handle_segv=0:allow_user_segv_handler=1:abort_on_error=1:${ASAN_OPTIONS:-}"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$java" -Xcheck:jni -ea -Djava.library.path="$libpath" -cp "$classpath" "$main" "$@" >"$log" 2>&1
rc=$?
cat "$log"

fail() { echo "run-java-test: FAILED: $*"; exit 1; }
[ $rc -eq 0 ] || fail "java exited with $rc"
if grep -nE 'WARNING in native method|WARNING: JNI|FATAL ERROR in native method|Exception in thread|ERROR: AddressSanitizer|runtime error:' "$log"; then
  fail "JNI check warning, sanitizer report or uncaught exception above"
fi
last=$(grep -v '^[[:space:]]*$' "$log" | tail -n 1)
if [[ ! "$last" =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed$ ]]; then
  fail "last line is not 'N passed, N failed': $last"
fi
[ "${BASH_REMATCH[2]}" = "0" ] || fail "${BASH_REMATCH[2]} check(s) failed"
[ "${BASH_REMATCH[1]}" != "0" ] || fail "no check ran"
exit 0
