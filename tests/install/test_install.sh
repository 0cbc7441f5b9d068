#!/usr/bin/env bash
# test_install.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1
source=$2
# The work folder lies in the build tree, so that the check after the suite sees the installed
# copy of the program should it be left running.
work=$(mktemp -d "$build/install-test.XXXXXX")
pid=
ended_on_term=no
# Ends the started program itself: TERM, and KILL when it has not ended a few seconds later.
stop_program() {
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null
  for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || { ended_on_term=yes; break; }
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=
}
trap 'stop_program; rm -rf "$work"' EXIT
passed=0
failed=0
check() { # check "what" command...
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); echo "PASS: $what"
  else failed=$((failed + 1)); echo "FAIL: $what"; fi
}

dest=$work/dest
DESTDIR=$dest cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1
check "install runs" test $? -eq 0
check "executable in the program folder" test -x "$dest/usr/lib/clipvane/clipvane"
check "Languages beside the program" test -f "$dest/usr/lib/clipvane/Languages/LanguageCodes.csv"
check "German language file" test -f "$dest/usr/lib/clipvane/Languages/German.lang.txt"
check "license beside the program" test -f "$dest/usr/lib/clipvane/license.txt"
check "bin link points at the program" test "$(readlink "$dest/usr/bin/clipvane")" = "../lib/clipvane/clipvane"
check "desktop entry" test -f "$dest/usr/share/applications/example.meridale.Clipvane.desktop"
check "metainfo" test -f "$dest/usr/share/metainfo/example.meridale.Clipvane.metainfo.xml"
for size in 48x48 128x128 256x256; do
  check "icon $size" test -f "$dest/usr/share/icons/hicolor/$size/apps/example.meridale.Clipvane.png"
done
check "scalable icon" test -f "$dest/usr/share/icons/hicolor/scalable/apps/example.meridale.Clipvane.svg"

check "desktop-file-validate" desktop-file-validate "$dest/usr/share/applications/example.meridale.Clipvane.desktop"
entry=$dest/usr/share/applications/example.meridale.Clipvane.desktop
check "desktop entry passes a folder to the program" grep -qx 'Exec=clipvane %f' "$entry"
check "desktop entry offers the program for folders" grep -qx 'MimeType=inode/directory;' "$entry"
# Offered for folders, never made their default: nothing names it in a mimeapps.list.
check "no default handler list installed" \
  test -z "$(find "$dest" -name '*mimeapps.list' -print -quit)"
check "appstreamcli validate" appstreamcli validate --no-net "$dest/usr/share/metainfo/example.meridale.Clipvane.metainfo.xml"

# Start the installed program through the link, as a user who may not write into the program
# folder: it must find its Languages folder and keep its data under the XDG data home.
home=$work/home
mkdir -p "$home/data" "$home/config"
chmod -R a+rwx "$home"
chmod a+rx "$work"
run_as=()
[ "$(id -u)" -eq 0 ] && run_as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
log=$work/start.log
# env and setpriv replace themselves by the program, so $! is the program itself.
env -i PATH=/usr/bin:/bin HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
  XDG_RUNTIME_DIR="$home" LANG=de_DE.UTF-8 QT_QPA_PLATFORM=offscreen \
  QT_LOGGING_RULES="clipvane.startup.info=true" CLIPVANE_TEST_BUILD="${CLIPVANE_TEST_BUILD:-}" \
  "${run_as[@]}" "$dest/usr/bin/clipvane" >"$log" 2>&1 &
pid=$!
for _ in $(seq 1 80); do grep -q "languages folder" "$log" && break; sleep 0.1; done
sleep 0.5
check "the started program is the installed one" \
  test "$(readlink "/proc/$pid/exe")" = "$dest/usr/lib/clipvane/clipvane"
stop_program
check "the program ends when asked to (TERM)" test "$ended_on_term" = yes
check "program folder found through the link" grep -q "program folder: $dest/usr/lib/clipvane\$" "$log"
check "data under the XDG data home" grep -q "data folder: $home/data/MERIDALE/Clipvane/\$" "$log"
check "languages found" grep -q "languages folder: $dest/usr/lib/clipvane/Languages files:.*German.lang.txt.* language: German\$" "$log"
check "temp folder created in the data folder" test -d "$home/data/MERIDALE/Clipvane/temp"
check "nothing written into the program folder" test ! -e "$dest/usr/lib/clipvane/settings.ini" -a ! -e "$dest/usr/lib/clipvane/temp"
[ $failed -eq 0 ] || { echo "--- start log"; cat "$log"; }

# The Debian package and its dependencies.
(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1)
deb=$(ls "$work"/package/clipvane_*.deb 2>/dev/null | head -n 1)
check "package builds" test -n "$deb"
if [ -n "$deb" ]; then
  info=$(dpkg-deb --info "$deb")
  echo "$info" | grep -E "Package|Version|Depends"
  check "package depends on Qt 6" grep -q "libqt6widgets6" <<<"$info"
  check "package depends on ffmpeg" grep -q "ffmpeg" <<<"$info"
  check "package holds the program folder" sh -c "dpkg-deb --contents '$deb' | grep -q './usr/lib/clipvane/Languages/German.lang.txt'"
  dpkg-deb --control "$deb" "$work/control"
  check "package scripts set no default folder handler" \
    sh -c "! grep -rqs 'xdg-mime\|mimeapps' '$work/control'"
else
  cat "$work/cpack.log"
fi

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
