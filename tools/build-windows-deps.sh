#!/usr/bin/env bash
# Cross-builds the Windows x86-64 libraries the program ships with (z.dll,
# libcrypto-3-x64.dll, libcurl.dll) from Debian's source packages, with Debian's
# patches applied, using mingw-w64 (posix).
#
# The result lives outside the clone, in a folder keyed by the source versions and
# this script's version, so that CI runs after the first one find it ready:
#   ${ZT_CACHE_DIR:-~/.cache/zelmar-tovani}/windeps-<key>/{bin,lib,include}
# The folder appears only once complete: everything is built in a temporary folder
# beside it and renamed into place at the end.
#
# Usage: build-windows-deps.sh [--print-dir]
#   Builds (unless cached) and prints the folder on the last line of stdout; all
#   progress goes to stderr, so `ZT_WINDEPS=$(tools/build-windows-deps.sh)` works.
#   --print-dir prints the folder without building (exit 1 when it is not built yet).
#   --add-sources only makes sure apt can find the sources (see main).
set -euo pipefail

# Bump when the build recipe changes, so that old caches are not taken for new ones.
SCRIPT_VERSION=2
PACKAGES=(openssl curl zlib)
HOST=x86_64-w64-mingw32
CACHE_ROOT="${ZT_CACHE_DIR:-$HOME/.cache/zelmar-tovani}"
JOBS="${ZT_JOBS:-$(nproc)}"

# Progress goes to fd 3, the caller's stderr; the compilers' chatter goes to the build
# log, whose end is shown when a build fails.
exec 3>&2
BUILD_LOG="$CACHE_ROOT/windeps-build.log"
log() { printf '[windeps] %s\n' "$*" >&3; }
die() { printf '[windeps] error: %s\n' "$*" >&3; exit 1; }

# The temporary build folder; global, since the EXIT trap runs outside build_all.
BUILD_WORK=""
on_build_exit() {
  local rc=$?
  [ -n "${ZT_WINDEPS_KEEP_WORK:-}" ] || [ -z "$BUILD_WORK" ] || rm -rf "$BUILD_WORK"
  if [ "$rc" -ne 0 ]; then
    tail -n 60 "$BUILD_LOG" >&3
    log "build failed (exit $rc); full log: $BUILD_LOG"
  fi
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# apt serves no sources for the security suite here; bookworm and bookworm-updates do.
DEB_SRC_LIST=/etc/apt/sources.list.d/zt-deb-src.sources
write_deb_src() {
  log "adding a deb-src entry for bookworm and bookworm-updates ($DEB_SRC_LIST)"
  as_root tee "$DEB_SRC_LIST" >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
}

sources_resolvable() {
  [ "$(source_versions | grep -c .)" -eq "${#PACKAGES[@]}" ]
}

ensure_deb_src() {
  sources_resolvable && return
  [ -f "$DEB_SRC_LIST" ] || write_deb_src
  as_root apt-get update -qq >&2
}

# The version apt would hand out for each source package: "openssl_3.0.20-1~deb12u2" etc.
source_versions() {
  apt-get source --print-uris -t bookworm "${PACKAGES[@]}" 2>/dev/null |
    sed -n "s/^'[^']*' \([^ ]*\)\.dsc .*/\1/p" | sort
}

cache_key() {
  local versions json
  versions="$(source_versions)"
  [ "$(printf '%s\n' "$versions" | grep -c .)" -eq "${#PACKAGES[@]}" ] ||
    die "apt-get source could not resolve ${PACKAGES[*]} (is there a deb-src entry?)"
  json="$(dpkg-query -W -f '${Version}' nlohmann-json3-dev 2>/dev/null)" ||
    die "nlohmann-json3-dev is not installed (run tools/setup.sh)"
  printf '%s json_%s s%s\n' "$versions" "$json" "$SCRIPT_VERSION" |
    tr '\n' ' ' | sed 's/ *$//; s/ /-/g; s/[^A-Za-z0-9._+-]/_/g'
}

toolchain_file() {
  cat >"$1" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $HOST-gcc-posix)
set(CMAKE_RC_COMPILER $HOST-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$HOST $2)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
EOF
}

build_zlib() {
  local src="$1" out="$2" obj="$1/obj"
  log "zlib: compiling z.dll"
  mkdir -p "$obj"
  local f pid objs=() pids=()
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback \
           inffast inflate inftrees trees uncompr zutil; do
    "$HOST-gcc-posix" -O2 -DNDEBUG -c "$src/$f.c" -o "$obj/$f.o" &
    pids+=($!)
    objs+=("$obj/$f.o")
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
  "$HOST-gcc-posix" -shared -static-libgcc -o "$out/bin/z.dll" "${objs[@]}" \
    -Wl,--export-all-symbols -Wl,--out-implib,"$out/lib/libz.dll.a"
  cp "$src/zlib.h" "$src/zconf.h" "$out/include/"
}

build_openssl() {
  local src="$1" out="$2"
  # no-autoload-config: the built-in openssl.cnf path of a mingw build points into a
  # folder any Windows user may create, and a planted config could load a provider.
  log "openssl: configuring"
  (cd "$src" &&
    ./Configure mingw64 shared no-tests no-autoload-config \
      --cross-compile-prefix="$HOST-" CC=gcc-posix >&2)
  # Only libcrypto is needed: its DLL target pulls in its objects and nothing of
  # libssl, the engines, providers-as-modules or the command-line tool.
  log "openssl: building libcrypto with $JOBS jobs"
  make -C "$src" -j"$JOBS" build_generated >&2
  make -C "$src" -j"$JOBS" libcrypto-3-x64.dll libcrypto.dll.a >&2
  cp "$src/libcrypto-3-x64.dll" "$out/bin/"
  cp "$src/libcrypto.dll.a" "$out/lib/"
  mkdir -p "$out/include/openssl"
  cp "$src"/include/openssl/*.h "$out/include/openssl/"
}

build_curl() {
  local src="$1" out="$2" bld="$1/_build"
  log "curl: configuring (Schannel, HTTP only, zlib)"
  toolchain_file "$src/mingw.cmake" "$out"
  cmake -S "$src" -B "$bld" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$src/mingw.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_SHARED_LINKER_FLAGS="-static-libgcc" \
    -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DHTTP_ONLY=ON \
    -DCURL_ZLIB=ON -DZLIB_INCLUDE_DIR="$out/include" -DZLIB_LIBRARY="$out/lib/libz.dll.a" \
    -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
    -DUSE_NGHTTP2=OFF -DENABLE_MANUAL=OFF -DCURL_DISABLE_LDAP=ON >&2
  log "curl: building"
  cmake --build "$bld" -j "$JOBS" >&2
  cp "$bld/lib/libcurl.dll" "$out/bin/"
  cp "$bld/lib/libcurl.dll.a" "$out/lib/"
  mkdir -p "$out/include/curl"
  cp "$src"/include/curl/*.h "$out/include/curl/"
}

# A library may import only Windows system DLLs and the libraries made here.
check_imports() {
  local out="$1" dll bad
  for dll in "$out"/bin/*.dll; do
    bad="$("$HOST-objdump" -p "$dll" | sed -n 's/^\s*DLL Name: //p' |
      grep -viE '^(kernel32|advapi32|user32|crypt32|ws2_32|msvcrt|bcrypt|secur32|wldap32|normaliz|iphlpapi|gdi32|z|libcrypto-3-x64)\.dll$' || true)"
    [ -z "$bad" ] || die "$(basename "$dll") imports unexpected DLLs: $bad"
  done
  local curl_imports
  curl_imports="$("$HOST-objdump" -p "$out/bin/libcurl.dll")"
  grep -q 'DLL Name: z.dll' <<<"$curl_imports" || die "libcurl.dll does not import z.dll"
}

build_all() {
  local dest="$1" work out dsc
  mkdir -p "$CACHE_ROOT"
  work="$(mktemp -d "$CACHE_ROOT/.windeps-tmp.XXXXXX")"
  BUILD_WORK="$work"
  chmod 755 "$work"  # apt-get source downloads as _apt
  # A killed or failed build leaves no half cache: only this temporary folder, removed here.
  trap on_build_exit EXIT
  out="$work/out"
  mkdir -p "$out/bin" "$out/lib" "$out/include"

  log "downloading sources: ${PACKAGES[*]}"
  (cd "$work" && apt-get source --download-only -t bookworm "${PACKAGES[@]}" >&2)
  for dsc in "$work"/*.dsc; do
    (cd "$work" && dpkg-source --no-check -x "$dsc" >/dev/null)
  done

  build_zlib "$(ls -d "$work"/zlib-*/)" "$out"
  build_openssl "$(ls -d "$work"/openssl-*/)" "$out"
  build_curl "$(ls -d "$work"/curl-*/)" "$out"
  cp -r /usr/include/nlohmann "$out/include/"
  # The installer carries these files; symbols only make them bigger.
  "$HOST-strip" --strip-unneeded "$out"/bin/*.dll
  check_imports "$out"
  printf '%s\n' "${PACKAGES[@]}" | while read -r p; do
    ls "$work" | grep -m1 "^${p}_.*\.dsc$" | sed 's/\.dsc$//'
  done >"$out/VERSIONS"

  mv -T "$out" "$dest"
  rm -rf "$work"
  trap - EXIT
}

main() {
  local print_only=0
  case "${1:-}" in
    --print-dir) print_only=1 ;;
    # For tools/setup.sh: exit 0 when apt finds the sources; otherwise add the deb-src
    # entry if missing and exit 2, leaving apt-get update to the caller.
    --add-sources)
      sources_resolvable && return
      [ -f "$DEB_SRC_LIST" ] || write_deb_src
      exit 2 ;;
    "") ;;
    *) die "usage: $0 [--print-dir | --add-sources]" ;;
  esac
  local dest key
  if [ "$print_only" -eq 1 ]; then
    # Without apt's source lists, the newest complete folder of this recipe will do.
    if key="$(cache_key 2>/dev/null)"; then
      dest="$CACHE_ROOT/windeps-$key"
    else
      dest="$(ls -dt "$CACHE_ROOT"/windeps-*-s"$SCRIPT_VERSION" 2>/dev/null | head -n 1)"
      [ -n "$dest" ] || die "apt cannot resolve the sources and nothing is cached"
    fi
    printf '%s\n' "$dest"
    [ -f "$dest/bin/libcurl.dll" ]
    return
  fi
  ensure_deb_src
  dest="$CACHE_ROOT/windeps-$(cache_key)"
  if [ ! -f "$dest/bin/libcurl.dll" ]; then
    mkdir -p "$CACHE_ROOT"
    # Concurrent callers wait for one build instead of making their own.
    exec 9>"$CACHE_ROOT/windeps.lock"
    flock 9
    if [ ! -f "$dest/bin/libcurl.dll" ]; then
      # Holding the lock, any temporary folder left is from a build that was killed.
      rm -rf "$CACHE_ROOT"/.windeps-tmp.*
      local start=$SECONDS
      log "building into $dest (log: $BUILD_LOG)"
      build_all "$dest" 2>"$BUILD_LOG"
      log "built in $((SECONDS - start)) s"
    fi
    flock -u 9
  else
    log "cached: $dest"
  fi
  printf '%s\n' "$dest"
}

main "$@"
