#!/usr/bin/env bash
# Runs a Windows test program under wine64 with the cross-built DLLs on its search path.
# Debian's wine64 keeps its loader outside PATH, in /usr/lib/wine.
set -eu
: "${ZT_WINDEPS:?ZT_WINDEPS must name the Windows library folder}"
export WINEPREFIX="${WINEPREFIX:-$HOME/.cache/zelmar-tovani/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
bindir="$ZT_WINDEPS/bin"
export WINEPATH="Z:${bindir//\//\\}"
exec /usr/lib/wine/wine64 "$@"
