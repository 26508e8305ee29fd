#!/usr/bin/env bash
# Fails on an #include that climbs a layer. The layers, lowest first:
#   platform base chain net wallet coins inventory tovani ui
# A module may include its own layer and those below (src/ui/model, the window-free half
# of the user interface, is part of ui). Prints each offending line as file:line: text.
# Usage: tools/check-layers.sh [SOURCE_ROOT]   (default: the src folder of this tree)
set -euo pipefail

ROOT="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/src}"
cd "$ROOT"

files="$(find . -type f \( -name '*.h' -o -name '*.cpp' \) | wc -l)"
if [ "$files" -eq 0 ]; then
  echo "check-layers: no sources under $ROOT" >&2
  exit 2
fi

find . -type f \( -name '*.h' -o -name '*.cpp' \) -print0 \
  | xargs -0 grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' \
  | awk -v files="$files" '
      BEGIN {
        n = split("platform base chain net wallet coins inventory tovani ui", order, " ")
        for (i = 1; i <= n; i++) rank[order[i]] = i
      }
      {
        split($0, part, ":")
        file = substr(part[1], 3)
        text = substr($0, length(part[1]) + length(part[2]) + 3)
        split(file, dirs, "/")
        own = dirs[1]
        if (!(own in rank)) next
        target = text
        sub(/^[^"]*"/, "", target)
        sub(/\/.*/, "", target)
        if ((target in rank) && rank[target] > rank[own]) {
          printf "%s:%s: %s (layer %s includes the higher layer %s)\n", file, part[2], text, own, target
          bad = 1
        }
      }
      END {
        if (bad) { print "check-layers: includes climb the layers (see above)" > "/dev/stderr"; exit 1 }
        printf "check-layers: %d files, every include points down\n", files
      }'
