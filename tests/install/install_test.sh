#!/bin/bash
# An installed copy, started by its launcher with a fresh HOME: the per-user folder is made with
# the assets in it, the program runs there and keeps its settings there, and later starts never
# overwrite or bring back what the user changed.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d /tmp/kinst.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
launcher="$prefix/bin/koseimail"
shipped="$prefix/share/koseimail/assets"
[ -x "$launcher" ] || fail "no launcher at $launcher"
[ -x "$prefix/libexec/koseimail/koseimail" ] || fail "no program under libexec"
[ -f "$shipped/HP/index.html" ] || fail "assets not installed"

export HOME="$work/home"
mkdir -p "$HOME"
unset XDG_DATA_HOME DISPLAY WAYLAND_DISPLAY KOSEIMAIL_DIR
export QT_QPA_PLATFORM=offscreen
folder="$HOME/.local/share/koseimail"

# Starts the launcher from the directory given, waits until the main window has made its data
# folder, checks where the program runs, then asks it to end as the desktop does (SIGTERM).
start_and_end() {
  local from=$1 pid
  (cd "$from" && exec "$launcher") &
  pid=$!
  for _ in $(seq 200); do
    [ -d "$folder/★MailData" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended by itself"
    sleep 0.1
  done
  [ -d "$folder/★MailData" ] || fail "no data folder made in $folder"
  sleep 1
  [ "$(readlink "/proc/$pid/cwd")" = "$folder" ] || fail "current directory is $(readlink "/proc/$pid/cwd")"
  tr '\0' '\n' <"/proc/$pid/environ" | grep -qx "KOSEIMAIL_DIR=$folder" || fail "program folder not handed over"
  kill -TERM "$pid"
  wait "$pid" || fail "the program ended with status $?"
}

# First start, from a terminal somewhere else: the folder is made with the assets copied in.
start_and_end /
cmp -s "$shipped/HP/index.html" "$folder/HP/index.html" || fail "HP/index.html not copied"
[ -d "$folder/添付フォルダ" ] && [ -d "$folder/■TextQuickSave" ] || fail "empty folders not made"
[ ! -e "$folder/添付フォルダ/.keep" ] || fail "placeholder copied"
grep -q "NUMBER=" "$folder/★MailData/ini.ini" || fail "settings not written in the per-user folder"
grep -q "NUMBERW=" "$folder/★MailData/Form.ini" || fail "layout not written in the per-user folder"
[ ! -e "$prefix/libexec/koseimail/★MailData" ] || fail "settings written beside the installed program"

# The folder is the user's alone.
[ "$(stat -c %a "$folder")" = 700 ] || fail "folder mode $(stat -c %a "$folder")"
[ "$(stat -c %a "$folder/★MailData")" = 700 ] || fail "data folder mode $(stat -c %a "$folder/★MailData")"
[ "$(stat -c %a "$folder/HP/index.html")" = 600 ] || fail "copied file mode $(stat -c %a "$folder/HP/index.html")"

# Two starts at once on a folder still to be filled: both copy the assets (each through a file of
# its own), one program runs and the other brings it forward and ends. Links planted at the
# names the copies once went through are not written through.
rm -rf "$folder"
mkdir -p "$folder/HP"
printf 'not yours\n' >"$work/victim"
ln -s "$work/victim" "$folder/HP/index.html.koseimail-new"
ln -s "$work/victim" "$folder/.shipped-assets.koseimail-new"
(cd / && exec "$launcher") & first=$!
(cd / && exec "$launcher") & second=$!
for _ in $(seq 300); do
  kill -0 "$first" 2>/dev/null && kill -0 "$second" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$first" 2>/dev/null; then running=$first; ended=$second; else running=$second; ended=$first; fi
wait "$ended" || fail "the second start ended with status $?"
kill -0 "$running" 2>/dev/null || fail "no program runs after two starts"
[ "$(cat "$work/victim")" = "not yours" ] || fail "a copy was written through a planted link"
cmp -s "$shipped/HP/index.html" "$folder/HP/index.html" || fail "HP/index.html not copied by two starts"
leftovers=$(find "$folder" -name '.koseimail-new.*' -o -name '.shipped-assets.??????')
[ -z "$leftovers" ] || fail "temporary copies left: $leftovers"
grep -q "HP/index.html" "$folder/.shipped-assets" || fail "copied assets not recorded"
kill -TERM "$running"
wait "$running" || fail "the program ended with status $?"

# The user changes a setting and edits an asset; an update ships a changed asset of its own
# and a new one; the user deleted one of the shipped files.
old=$(grep -a "^NUMBER=" "$folder/★MailData/ini.ini" | tr -d '\r')
if [ "$old" = "NUMBER=1" ]; then new=0; else new=1; fi
sed -i "s/^NUMBER=[01]/NUMBER=$new/" "$folder/★MailData/ini.ini"
printf 'edited by the user\n' >"$folder/HP/index.html"
mkdir -p "$shipped/extra"
printf 'shipped later\n' >"$shipped/extra/new.txt"
printf 'first\n' >"$shipped/extra/gone.txt"
printf 'v1\n' >"$shipped/extra/updated.txt"

# Second start, from the folder itself (as a menu entry does not, and a terminal might).
start_and_end "$folder"
grep -aq "^NUMBER=$new" "$folder/★MailData/ini.ini" || fail "setting changed by the user was not kept"
grep -q "edited by the user" "$folder/HP/index.html" || fail "edited asset overwritten"
cmp -s "$shipped/extra/new.txt" "$folder/extra/new.txt" || fail "new asset not copied"

rm "$folder/extra/gone.txt"
printf 'v2\n' >"$shipped/extra/updated.txt"
printf 'v2\n' >"$shipped/extra/gone.txt"
printf 'changed upstream\n' >"$shipped/HP/index.html"
start_and_end /tmp
[ ! -e "$folder/extra/gone.txt" ] || fail "a file the user deleted came back"
grep -q v2 "$folder/extra/updated.txt" || fail "an untouched asset was not brought up to date"
grep -q "edited by the user" "$folder/HP/index.html" || fail "edited asset overwritten by an update"

# XDG_DATA_HOME, when set to an absolute path, is where the folder goes.
export XDG_DATA_HOME="$work/xdg"
folder="$XDG_DATA_HOME/koseimail"
start_and_end /
cmp -s "$shipped/HP/index.html" "$folder/HP/index.html" || fail "not made under XDG_DATA_HOME"

# A folder that cannot be made (here a file stands in the way) is said, and nothing is started.
export XDG_DATA_HOME="$work/blocked"
: >"$XDG_DATA_HOME"
if msg=$("$launcher" 2>&1); then fail "started without a usable folder"; fi
grep -q "作れないか、書き込めません" <<<"$msg" || fail "unclear message: $msg"

desktop-file-validate "$prefix/share/applications/koseimail.desktop" || fail "desktop entry invalid"
for size in 16 32 48 256; do
  [ -s "$prefix/share/icons/hicolor/${size}x${size}/apps/koseimail.png" ] || fail "no ${size}px icon"
done
[ -s "$prefix/share/icons/hicolor/scalable/apps/koseimail.svg" ] || fail "no SVG icon"
echo "PASS"
