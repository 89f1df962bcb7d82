#!/usr/bin/env bash
# Adds to the seed corpus of j2k_decode_fuzzer two codestreams made by
# opj_compress that the 8 x 8 seeds do not cover: tiles, layers, SOP and EPH
# on 8-bit gray, and three layers of signed 12-bit samples. Each seed starts
# with the harness's two bytes: clamp mode and reduction.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
corpus="$here/../corpus/decode"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{
  printf 'P5\n16 12\n255\n'
  for i in $(seq 0 191); do printf "\\$(printf '%03o' $(( i * 37 % 256 )))"; done
} > "$work/gray.pgm"
# 10 x 9 signed 12-bit samples, two bytes each, most significant first.
for i in $(seq 0 89); do
  v=$(( (i * 301 % 4096) - 2048 )); v=$(( v & 0xFFFF ))
  printf "\\$(printf '%03o' $(( v >> 8 )))\\$(printf '%03o' $(( v & 255 )))"
done > "$work/signed.raw"
opj_compress -i "$work/gray.pgm" -o "$work/tiles.j2k" -n 2 -r 40,1 -t 8,8 -SOP -EPH > /dev/null
opj_compress -i "$work/signed.raw" -F 10,9,1,12,s -o "$work/signed.j2k" -n 3 -r 40,20,1 > /dev/null
{ printf '\000\001'; cat "$work/tiles.j2k"; } > "$corpus/16_12_1_8_u_tiles_layers_sop_eph"
{ printf '\002\002'; cat "$work/signed.j2k"; } > "$corpus/10_9_1_12_s_layers"
