#!/bin/sh
# Signs a transaction with our code (make_signed_tx) and has @bsv/sdk's interpreter validate
# every input; then checks that a transaction changed after signing is rejected.
# Usage: run_bsv_sdk_spend.sh <path of make_signed_tx>
set -eu
prog="$1"
here="$(cd "$(dirname "$0")" && pwd)"
if [ ! -f "$here/node_modules/@bsv/sdk/package.json" ]; then
    echo "error: $here/node_modules is missing; run 'npm ci' in tests/crosscheck" >&2
    exit 1
fi
command -v node >/dev/null 2>&1 || { echo "error: node is not installed" >&2; exit 1; }

tmp="$(mktemp)"
trap 'rm -f "$tmp"' EXIT

"$prog" >"$tmp"
node "$here/bsv_sdk_spend.mjs" <"$tmp"

"$prog" --tamper >"$tmp"
if node "$here/bsv_sdk_spend.mjs" <"$tmp" >/dev/null 2>&1; then
    echo "error: a transaction changed after signing was accepted" >&2
    exit 1
fi
echo "tampered transaction rejected, as it should be"
