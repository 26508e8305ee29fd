#!/usr/bin/env bash
# The one "install and run" command: installs what is missing, builds both targets and
# starts the Windows program under wine64 (on a virtual display when there is no
# X display). Until the program exists it says what it built.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
PROGRAM=ZelmarTovani.exe

section() { printf '\n==================== %s ====================\n' "$*"; }

section "setup"
bash tools/setup.sh

section "native build"
cmake --preset native
cmake --build --preset native

section "Windows libraries"
ZT_WINDEPS="$(bash tools/build-windows-deps.sh | tail -n 1)"
export ZT_WINDEPS

section "Windows build"
cmake --preset windows
cmake --build --preset windows

section "built"
list_programs() {
  find "$1" -path '*/CMakeFiles' -prune -o -path '*/googletest' -prune -o \
    -type f "${@:2}" -print | sort
}
echo "native programs (build/native):"
list_programs build/native -perm -u+x ! -name '*.so*' | sed 's/^/  /'
echo "Windows programs (build/windows):"
list_programs build/windows -name '*.exe' | sed 's/^/  /'
echo "Windows libraries they load, in $ZT_WINDEPS/bin:"
(cd "$ZT_WINDEPS/bin" && ls -1 ./*.dll) | sed 's|^\./|  |'

program="$(list_programs build/windows -name "$PROGRAM" | head -n 1)"
if [ -z "$program" ]; then
  echo
  echo "$PROGRAM is not part of the build yet; nothing to start."
  exit 0
fi

section "starting $program"
if [ -n "${DISPLAY:-}" ]; then
  exec bash tools/wine-run.sh "$program"
else
  exec xvfb-run -a bash tools/wine-run.sh "$program"
fi
