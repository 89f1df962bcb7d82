#!/usr/bin/env bash
# wine-prefix.sh <prefix folder>
# Creates the private Wine prefix of a build tree once; later calls find it
# ready and return at once. No Mono or Gecko install dialogs, no menu entries.
set -euo pipefail
prefix=$1
if [ -f "$prefix/system.reg" ] && [ -f "$prefix/.zv-ready" ]; then
  exit 0
fi
rm -rf "$prefix"
mkdir -p "$prefix"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
unset DISPLAY
wine wineboot -i >/dev/null 2>&1
wineserver -w
touch "$prefix/.zv-ready"
echo "wine prefix ready: $prefix"
