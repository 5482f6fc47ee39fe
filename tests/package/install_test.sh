#!/usr/bin/env bash
# The installed program and its package: the desktop entry and AppStream metadata validate,
# lintian finds nothing to say of the package, an install into a temporary prefix holds every
# file and its binary starts on the display and ends cleanly, and the Debian package lists the
# same files and depends on its libraries.
# Usage: install_test.sh SOURCE_DIR BUILD_DIR CASE
set -euo pipefail
source_dir=$1 build_dir=$2 case=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

files=(
    bin/orbitra
    share/applications/orbitra.desktop
    share/icons/hicolor/scalable/apps/orbitra.svg
    share/icons/hicolor/64x64/apps/orbitra.png
    share/metainfo/io.github.orbitra.orbitra.metainfo.xml
    share/man/man1/orbitra.1.gz
    share/doc/orbitra/copyright
    share/doc/orbitra/changelog.gz
)

case $case in
validate)
    desktop-file-validate "$source_dir/data/orbitra.desktop" || fail "desktop entry"
    grep -q '^Categories=.*Graphics;.*3DGraphics;' "$source_dir/data/orbitra.desktop" || fail "categories"
    appstreamcli validate --pedantic --no-net "$source_dir/data/io.github.orbitra.orbitra.metainfo.xml" >"$work/appstream" 2>&1 ||
        { cat "$work/appstream"; fail "AppStream metadata"; }
    # Pedantic notes fail too: a distribution's tools show them.
    grep -q '^✔ Validation was successful\.$' "$work/appstream" || { cat "$work/appstream"; fail "AppStream notes"; }
    # LICENSE at the root is the MIT licence of data/copyright, word for word, with its holder.
    holder=$(sed -n 's/^Copyright: //p' "$source_dir/data/copyright" | head -n 1)
    mit=$(awk '/^License: MIT$/ { on = 1; next }
               on && /^ / { sub(/^ /, ""); if ($0 == ".") $0 = ""; print; next }
               on { on = 0 }' "$source_dir/data/copyright")
    [ -n "$mit" ] || fail "no MIT licence text in data/copyright"
    diff <(printf 'MIT License\n\nCopyright (c) %s\n\n%s\n' "$holder" "$mit") "$source_dir/LICENSE" ||
        fail "LICENSE differs from the MIT licence of data/copyright"
    LC_ALL=C man -l --warnings "$source_dir/data/orbitra.1" 2>"$work/man.err" >/dev/null || fail "man page"
    [ ! -s "$work/man.err" ] || { cat "$work/man.err"; fail "man page warnings"; }
    ;;
install)
    cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
    for f in "${files[@]}"; do [ -e "$work/prefix/$f" ] || fail "not installed: $f"; done
    "$work/prefix/bin/orbitra" 2>"$work/stderr" &
    pid=$!
    # Its own window, by both its process and its title (--all: xdotool otherwise takes either,
    # and the GL tests' windows on the same display are titled Orbitra too); stopped before its
    # window shows, the program would not yet have set up its handling of SIGTERM.
    deadline=$((SECONDS + 10))
    until xdotool search --all --pid "$pid" --name '^Orbitra$' >/dev/null 2>&1; do
        kill -0 "$pid" 2>/dev/null || fail "the installed program ended before it showed a window"
        [ "$SECONDS" -lt "$deadline" ] || fail "the installed program showed no window"
        sleep 0.1
    done
    kill -TERM "$pid"
    status=0
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || fail "exit status $status"
    [ ! -s "$work/stderr" ] || { cat "$work/stderr"; fail "it printed on the way out"; }
    ;;
package)
    (cd "$build_dir" && cpack -G DEB -B "$work/deb" >/dev/null) || fail "cpack"
    deb=$(ls "$work"/deb/orbitra_*.deb)
    listing=$(dpkg-deb -c "$deb")
    for f in "${files[@]}"; do grep -q "\./usr/$f\$" <<<"$listing" || fail "not in the package: $f"; done
    depends=$(dpkg-deb -f "$deb" Depends)
    for d in libqt6gui6 libopengl0 libglu1 fonts-urw-base35 fonts-dejavu-core; do
        grep -q "$d" <<<"$depends" || fail "no dependency on $d: $depends"
    done
    ;;
lintian)
    # What a distribution's reviewers run first: no error and no warning.
    (cd "$build_dir" && cpack -G DEB -B "$work/deb" >/dev/null) || fail "cpack"
    lintian --tag-display-limit 0 --fail-on error,warning "$work"/deb/orbitra_*.deb 2>&1 |
        grep -v 'running with root privileges' >"$work/lintian" || true
    [ ! -s "$work/lintian" ] || { cat "$work/lintian"; fail "lintian"; }
    ;;
hardening)
    # Each tool's output is read whole: grep -q would close the pipe under it.
    binary="$build_dir/orbitra"
    kind=$(file "$binary")
    dynamic=$(readelf -dW "$binary")
    segments=$(readelf -lW "$binary")
    symbols=$(readelf -sW --dyn-syms "$binary")
    grep -q 'pie executable' <<<"$kind" || fail "not a position-independent executable"
    grep -q 'BIND_NOW\|Flags: NOW' <<<"$dynamic" || fail "no immediate binding"
    grep -q 'GNU_RELRO' <<<"$segments" || fail "no RELRO"
    grep -q '__stack_chk_fail' <<<"$symbols" || fail "no stack protector"
    grep -q '_chk@' <<<"$symbols" || fail "no fortified calls"
    ;;
*)
    fail "unknown case $case"
    ;;
esac
echo "PASS: $case"
