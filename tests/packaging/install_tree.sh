#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the tree a desktop expects:
# the program, a valid .desktop entry and the icons in their XDG places. With --deb it
# also builds the Debian package and checks what it declares.
set -euo pipefail
build_dir=$1
mode=${2:-}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
fail() { echo "FAIL: $*"; exit 1; }
[ -x "$prefix/bin/postloom" ] || fail "program not installed"
desktop="$prefix/share/applications/postloom.desktop"
[ -f "$desktop" ] || fail "no .desktop entry"
desktop-file-validate "$desktop" || fail "invalid .desktop entry"
grep -q '^Name\[zh_CN\]=' "$desktop" || fail "no Chinese name"
grep -q '^Categories=.*Office' "$desktop" || fail "not in Office"
[ -f "$prefix/share/icons/hicolor/scalable/apps/postloom.svg" ] || fail "no scalable icon"
for size in 16 32 48 64 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/postloom.png"
  [ -f "$icon" ] || fail "no ${size}px icon"
  file "$icon" | grep -q "${size} x ${size}" || fail "${size}px icon has the wrong size"
done
echo "install tree: ok"

if [ "$mode" = "--deb" ]; then
  out=$(mktemp -d)
  trap 'rm -rf "$prefix" "$out"' EXIT
  (cd "$out" && cpack --config "$build_dir/CPackConfig.cmake" -G DEB >/dev/null)
  deb=$(ls "$out"/*.deb)
  [ -f "$deb" ] || fail "no .deb built"
  depends=$(dpkg-deb -f "$deb" Depends)
  # Installed to /usr, like every package.
  [ "$(dpkg-deb -f "$deb" Package)" = postloom ] || fail "wrong package name"
  for lib in libqt6widgets6 libqt6keychain libsqlite3 libsodium libcurl fonts-noto-cjk qt6-translations-l10n; do
    echo "$depends" | grep -q "$lib" || fail ".deb does not depend on $lib: $depends"
  done
  contents=$(dpkg-deb -c "$deb")
  grep -q './usr/bin/postloom' <<<"$contents" || fail ".deb lacks the program"
  grep -q 'applications/postloom.desktop' <<<"$contents" || fail ".deb lacks the .desktop entry"
  echo "debian package: ok ($(basename "$deb"))"
fi
