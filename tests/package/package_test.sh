#!/usr/bin/env bash
# Builds the Debian package with scripts/package and checks it as a user would meet it: lintian has
# no error in it; it holds the program, the menu entry, the icon, the AppStream description and the
# manual page and declares its libraries; installed (into a root of its own, with dpkg) the program
# answers --version and the manual page reads; removed, it leaves nothing behind.
set -euo pipefail
root="${1:?usage: package_test.sh SOURCE-DIR}"
work="$(mktemp -d "${TMPDIR:-/tmp}/tunzel-package-test.XXXXXX")"
trap 'rm -rf "$work"' EXIT
failures=0
check() { # DESCRIPTION COMMAND...
  local what="$1"
  shift
  if "$@" >/dev/null 2>&1; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

deb="$("$root/scripts/package" 2>"$work/package.err" | tail -n 1)" || {
  cat "$work/package.err"
  echo "FAILED: scripts/package"
  exit 1
}
check "the package is in dist/" test -f "$deb"
check "lintian found no error" bash -c "! lintian '$deb' 2>/dev/null | grep -q '^E: '"

dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$work/contents"
for file in /usr/bin/tunzel /usr/share/applications/tunzel.desktop /usr/share/icons/hicolor/scalable/apps/tunzel.svg \
  /usr/share/metainfo/org.example.tunzel.metainfo.xml /usr/share/man/man1/tunzel.1.gz /usr/share/doc/tunzel/copyright; do
  check "it holds $file" grep -qx "$file" "$work/contents"
done
depends="$(dpkg-deb -f "$deb" Depends)"
for library in libqt6widgets6 libqt6svg6 libmpg123-0 libsdl2-2.0-0 libshout3 libmp3lame0 qt6-qpa-plugins; do
  check "it depends on $library" grep -q "$library" <<<"$depends"
done

# Installed into a root of its own, as dpkg installs it anywhere.
inst="$work/root"
mkdir -p "$inst/var/lib/dpkg/updates" "$inst/var/lib/dpkg/info"
touch "$inst/var/lib/dpkg/status"
dpkg_in() { dpkg --root="$inst" --force-depends --force-not-root --force-script-chrootless --log=/dev/null "$@"; }
check "dpkg installs it" dpkg_in -i "$deb"
check "tunzel --version answers" bash -c "'$inst/usr/bin/tunzel' --version | grep -qx 'tunzel $(dpkg-deb -f "$deb" Version)'"
check "the manual page reads" bash -c "MANWIDTH=80 man -l '$inst/usr/share/man/man1/tunzel.1.gz' 2>/dev/null | grep -q 'EXIT STATUS'"
check "dpkg removes it" dpkg_in --purge tunzel
left="$(find "$inst" -mindepth 1 -not -path "$inst/var" -not -path "$inst/var/lib" -not -path "$inst/var/lib/dpkg*")"
check "nothing is left behind${left:+: $left}" test -z "$left"

if ((failures)); then
  echo "$failures checks failed"
  exit 1
fi
echo "all checks passed"
