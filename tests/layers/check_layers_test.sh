#!/usr/bin/env bash
# The layer check passes on the tree and fails, naming the line, on a planted upward include.
set -euo pipefail
CHECK="$1"
SRC="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

bash "$CHECK" "$SRC" >/dev/null || { echo "FAIL: the tree itself does not pass"; exit 1; }

cp -r "$SRC" "$tmp/src"
printf '#include "chain/hex.h"\n#include "wallet/registry.h"\n' >>"$tmp/src/net/http.cpp"
printf '#include "platform/platform.h"\n' >>"$tmp/src/base/text.cpp"
set +e
out="$(bash "$CHECK" "$tmp/src" 2>&1)"
rc=$?
set -e
fail=0
[ "$rc" -eq 1 ] || { echo "FAIL: exit $rc on an upward include"; fail=1; }
grep -q '^net/http.cpp:[0-9]*: #include "wallet/registry.h" (layer net includes the higher layer wallet)$' <<<"$out" \
  || { echo "FAIL: the offending line is not named"; fail=1; }
if grep -q 'chain/hex.h\|platform/platform.h' <<<"$out"; then
  echo "FAIL: an include that points down was reported"; fail=1
fi
[ "$fail" -eq 0 ] || { printf '%s\n' "$out"; exit 1; }
echo "1 passed, 0 failed"
