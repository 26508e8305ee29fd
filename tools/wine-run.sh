#!/usr/bin/env bash
# Runs a Windows program under wine64 with the cross-built DLLs on its search path.
# Usage: wine-run.sh [--windeps DIR] program.exe [args...]
# The Windows build bakes --windeps into its test commands, so ctest needs no
# environment; without it ZT_WINDEPS names the folder.
# Debian's wine64 keeps its loader outside PATH, in /usr/lib/wine.
set -eu
if [ "${1:-}" = "--windeps" ]; then
  ZT_WINDEPS="$2"
  shift 2
fi
: "${ZT_WINDEPS:?ZT_WINDEPS must name the Windows library folder (tools/build-windows-deps.sh)}"
export WINEPREFIX="${WINEPREFIX:-${ZT_CACHE_DIR:-$HOME/.cache/zelmar-tovani}/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
bindir="$ZT_WINDEPS/bin"
export WINEPATH="Z:${bindir//\//\\}"
exec /usr/lib/wine/wine64 "$@"
