#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine needs to build and test both targets, then
# the npm packages of the cross-check tests and of the sandbox chain, and a wine prefix.
# Safe to run again: it skips apt when every package is there, npm where the packages
# are in place, and the wine prefix once it exists.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
CACHE_ROOT="${ZT_CACHE_DIR:-$HOME/.cache/zelmar-tovani}"
export WINEPREFIX="${WINEPREFIX:-$CACHE_ROOT/wineprefix}"
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache lld
  clang-14 libclang-rt-14-dev
  libssl-dev libcurl4-openssl-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libsecp256k1-dev libbenchmark-dev
  mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  wine64 xvfb xauth x11-utils
  python3 python3-mnemonic python3-ecdsa python3-cryptography
  dpkg-dev perl
)
# Debian's npm conflicts with a Node installed from elsewhere; take Debian's only when
# there is no node at all.
if ! command -v node >/dev/null 2>&1; then
  PACKAGES+=(nodejs npm)
fi

log() { printf '[setup] %s\n' "$*"; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing_packages() {
  local p status
  for p in "${PACKAGES[@]}"; do
    status="$(dpkg-query -W -f '${db:Status-Status}' "$p" 2>/dev/null || true)"
    [ "$status" = installed ] || printf '%s\n' "$p"
  done
}

# The Windows libraries are built from Debian's source packages: their deb-src entry
# goes in before the one apt-get update.
install_packages() {
  local missing sources=0
  missing="$(missing_packages)"
  bash "$ROOT/tools/build-windows-deps.sh" --add-sources || sources=$?
  if [ -z "$missing" ] && [ "$sources" = 0 ]; then
    log "Debian packages: all installed"
    return
  fi
  [ "$sources" = 0 ] || [ "$sources" = 2 ] || return 1
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update -qq
  if [ -n "$missing" ]; then
    log "Debian packages to install: $(echo $missing)"
    # shellcheck disable=SC2086
    as_root apt-get install -y -qq $missing </dev/null
  fi
}

# One folder's pinned npm packages (npm ci from its lockfile).
install_npm_folder() {
  local dir="$ROOT/$1"
  [ -f "$dir/package.json" ] || return 0
  if ! command -v npm >/dev/null 2>&1; then
    log "npm is missing: cannot install the packages of $1" >&2
    return 1
  fi
  if [ -d "$dir/node_modules" ] && (cd "$dir" && npm ls --depth=0 >/dev/null 2>&1); then
    log "npm packages: installed in $1"
    return
  fi
  log "npm packages: installing in $1"
  if [ -f "$dir/package-lock.json" ]; then
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
  else
    (cd "$dir" && npm install --no-audit --no-fund --loglevel=error)
  fi
}

# The cross-check tests' packages and the sandbox chain's (tools/sandbox).
install_npm_packages() {
  install_npm_folder tests/crosscheck
  install_npm_folder tools/sandbox
}

# The first wine start builds its prefix, which takes a while and may ask to install
# Mono and Gecko; do it once here, without those, rather than inside a timed test.
init_wine_prefix() {
  mkdir -p "$CACHE_ROOT"
  exec 8>"$CACHE_ROOT/wineprefix.lock"
  flock 8
  if [ -f "$WINEPREFIX/system.reg" ]; then
    log "wine prefix: $WINEPREFIX"
  else
    log "wine prefix: creating $WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
      xvfb-run -a "$WINE" wineboot -i </dev/null >/dev/null 2>&1 || true
    WINEDEBUG=-all "$WINESERVER" -w || true
    [ -f "$WINEPREFIX/system.reg" ] || { log "wine prefix was not created" >&2; return 1; }
  fi
  flock -u 8
}

install_packages
install_npm_packages
init_wine_prefix
log "done"
