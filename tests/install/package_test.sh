#!/bin/bash
# The Debian package holds the launcher, the program, the assets, the menu entry and the icons
# under /usr, and declares the libraries and the run-time packages the program needs.
#   package_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d /tmp/kpkg.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/koseimail_*.deb)
[ -f "$deb" ] || fail "no koseimail_*.deb made"

dpkg-deb -c "$deb" >"$work/list"
for path in \
  './usr/bin/koseimail' \
  './usr/libexec/koseimail/koseimail' \
  './usr/share/koseimail/assets/HP/index.html' \
  './usr/share/koseimail/assets/添付フォルダ/' \
  './usr/share/applications/koseimail.desktop' \
  './usr/share/icons/hicolor/scalable/apps/koseimail.svg' \
  './usr/share/icons/hicolor/48x48/apps/koseimail.png' \
  './usr/share/icons/hicolor/256x256/apps/koseimail.png'; do
  awk '{print $6}' "$work/list" | grep -qxF "$path" || fail "$path missing from the package"
done
grep -E ' \./usr/bin/koseimail$' "$work/list" | grep -q '^-rwxr-xr-x' || fail "launcher not executable"
grep -E ' \./usr/libexec/koseimail/koseimail$' "$work/list" | grep -q '^-rwxr-xr-x' || fail "program not executable"
! awk '{print $6}' "$work/list" | grep -Eq 'test|gtest|bench|\.a$' || fail "test or build files in the package"

[ "$(dpkg-deb -f "$deb" Package)" = koseimail ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libqt6widgets6 libgmime-3.0 libcurl4 qt6-qpa-plugins fonts-ipafont-gothic tegaki-zinnia-japanese; do
  grep -q "$dep" <<<"$depends" || fail "Depends lacks $dep: $depends"
done
echo "PASS"
