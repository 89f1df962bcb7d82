#!/usr/bin/env bash
# run-fuzzer.sh <fuzzer> <seed corpus folder> <seconds>
# Runs a libFuzzer target for a fixed time on a scratch copy of its seed corpus,
# so the repository's corpus is never written. Fails on any crash or sanitizer report.
set -euo pipefail
fuzzer=$1 seeds=$2 seconds=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus"
cp -r "$seeds"/. "$work/corpus/" 2>/dev/null || true
cd "$work"
exec "$fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 corpus
