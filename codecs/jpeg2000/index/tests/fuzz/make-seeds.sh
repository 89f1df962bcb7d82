#!/usr/bin/env bash
# Regenerates the seed corpus of index_fuzzer: small codestreams and JP2 files
# encoded by opj_compress with PLT (and TLM) segments, over a 40 x 32 gray ramp.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{
  printf 'P5\n40 32\n255\n'
  for y in $(seq 0 31); do for x in $(seq 0 39); do printf "\\$(printf '%03o' $(( (x * 5 + y * 3) % 256 )))"; done; done
} > "$work/ramp.pgm"
rm -f "$here"/corpus/*
i=0
for opts in "-n 3" "-n 3 -SOP -EPH -p RPCL -t 20,16" "-n 3 -r 20,10,1 -p PCRL -c [8,8],[4,4]" \
            "-n 2 -M 5 -p CPRL -TP R -TLM" "-n 3 -SOP -p RLCP -t 24,24 -TLM"; do
  for ext in j2k jp2; do
    # shellcheck disable=SC2086
    opj_compress -i "$work/ramp.pgm" -o "$work/seed.$ext" $opts -PLT > /dev/null
    cp "$work/seed.$ext" "$here/corpus/seed-$i.$ext"
    i=$((i + 1))
  done
done
