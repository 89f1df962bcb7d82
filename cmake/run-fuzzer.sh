#!/usr/bin/env bash
# run-fuzzer.sh <fuzzer> <seed corpus folder> <runs> <seed>
# The CI run of one libFuzzer target, the same on every run of a commit:
#  1. every file of the seed corpus is replayed whole, one by one (libFuzzer's
#     own corpus loading cuts inputs above 1 MiB, so a kept crash input could
#     otherwise pass unseen);
#  2. the target is fuzzed for a fixed number of runs from a fixed seed on a
#     scratch copy of the corpus (the repository's corpus is never written).
#     Besides the seed, libFuzzer is steered by the corpus reload (every second)
#     and by the operands of the comparisons it traces, which carry heap and
#     stack addresses and stale bytes that differ from run to run (address
#     randomisation, a monitoring thread's allocations, values left on the
#     stack): so no reload, no comparison-guided mutations
#     (scripts/fuzz keeps them), and address randomisation off. The depth of
#     the stack, which moves with where the stack starts, is not a coverage
#     feature in this build (cmake/Fuzz.cmake).
# Fails on any crash, timeout, memory limit or sanitizer report.
#
# ASan's options for a process that runs the same code a million times:
#  - quarantine_size_mb=16 (not 256): a freed block waits in the quarantine
#    before it is reused, so that a late use of it is caught; within one run
#    it still is, unless 16 MB were freed in between. With 256, nearly every
#    block came from fresh memory, and its page faults and zeroing were a
#    good part of each run's cost;
#  - allocator_release_to_os_interval_ms=-1: no returning of free memory to the
#    system every few seconds, which depends on the clock, not on the run.
# Together they take a fifth off j2k_encode_options_fuzzer's CPU time and
# change no run's outcome.
# Options given in ASAN_OPTIONS come after these and win.
# A run that takes longer than 60 s fails as a hang: libFuzzer measures it on
# the clock, and a run of a few seconds takes several times that on a machine
# with a few busy processes per core.
set -euo pipefail
fuzzer=$(realpath "$1") seeds=$(realpath "$2") runs=$3 seed=$4
limits=(-timeout=60 -rss_limit_mb=4096)
export ASAN_OPTIONS="quarantine_size_mb=16:allocator_release_to_os_interval_ms=-1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

norandom=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
  norandom=(setarch "$(uname -m)" -R)
else
  echo "run-fuzzer: cannot turn off address randomisation here; the run may differ from others" >&2
fi

mapfile -d '' files < <(find "$seeds" -type f -print0 | sort -z)
if [ ${#files[@]} -gt 0 ]; then
  log=$(mktemp)
  status=0
  "${norandom[@]}" "$fuzzer" "${limits[@]}" "${files[@]}" >"$log" 2>&1 || status=$?
  replayed=$(grep -c '^Executed ' "$log" || true)
  if [ $status -ne 0 ] || [ "$replayed" -ne ${#files[@]} ]; then
    cat "$log"
    rm -f "$log"
    echo "run-fuzzer: seed replay failed ($replayed of ${#files[@]} seeds ran, status $status)" >&2
    exit 1
  fi
  rm -f "$log"
fi
echo "run-fuzzer: replayed ${#files[@]} seeds from $seeds"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus"
cp -r "$seeds"/. "$work/corpus/" 2>/dev/null || true
cd "$work"
set +e
"${norandom[@]}" "$fuzzer" -seed="$seed" -runs="$runs" -reload=0 -use_cmp=0 "${limits[@]}" \
  -print_final_stats=1 corpus 2>&1 | tee fuzz.log
status=${PIPESTATUS[0]}
set -e
# The figures that do not depend on the machine's speed, for comparing two runs.
summary=$(grep -E '^#[0-9]+[[:space:]]+DONE' fuzz.log | sed -E 's/ exec\/s: [0-9]+//; s/ rss: [0-9]+Mb//' || true)
echo "run-fuzzer: seed $seed, $runs runs: ${summary:-no final line} (status $status)"
exit "$status"
