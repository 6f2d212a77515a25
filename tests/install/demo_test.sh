#!/bin/bash
# ./run demo started twice: the demo mail is delivered once, mail still waiting on the demo
# server is kept, and settings the user changed in between stay as they are, while the server
# lines that name the demo server follow it to its new ports.
#   demo_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1
export KOSEI_BUILD_DIR=$2
work=$(mktemp -d /tmp/kdemo.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export KOSEI_DEMO_DIR="$work/demo"
unset DISPLAY WAYLAND_DISPLAY
waiting() { find "$work/demo-server/maildir" -path '*/new/*' -type f -o -path '*/cur/*' -type f | wc -l; }

"$src/scripts/demo" >"$work/log1" 2>&1 || { cat "$work/log1"; fail "first demo start"; }
[ "$(waiting)" -eq 3 ] || fail "first start: $(waiting) messages waiting, expected 3"
grep -q "^MAIL=demo@example.jp" "$work/demo/pelmora.ini" || fail "no demo settings written"
grep -q "^NAME=demo" "$work/demo/★MailData/iniIdPass.ini" || fail "no demo account written"
first_pop3=$(grep -a "^POP3=" "$work/demo/pelmora.ini" | tr -d '\r')

# Everything the build folder has is in the demo folder: the program and the page module as
# just built, and every asset folder.
for f in "$KOSEI_BUILD_DIR/app"/*; do
  name=$(basename "$f")
  if [ -f "$f" ]; then
    cmp -s "$f" "$work/demo/$name" || fail "demo folder lacks the build's $name"
  else
    [ -d "$work/demo/$name" ] || fail "demo folder lacks the folder $name"
  fi
done
[ -f "$work/demo/koseimail_web.so" ] || fail "demo folder lacks the page module"

# The user changes their address, a switch of the main window and the account name.
sed -i 's/^MAIL=.*\r$/MAIL=me@example.jp\r/' "$work/demo/pelmora.ini"
sed -i 's/^NUMBER2=.*\r\?$/NUMBER2=1\r/' "$work/demo/★MailData/ini.ini"
sed -i 's/^NAME=demo\r$/NAME=someone\r/' "$work/demo/★MailData/iniIdPass.ini"

"$src/scripts/demo" >"$work/log2" 2>&1 || { cat "$work/log2"; fail "second demo start"; }
[ "$(waiting)" -eq 3 ] || fail "second start: $(waiting) messages waiting, expected the same 3"
grep -q "^MAIL=me@example.jp" "$work/demo/pelmora.ini" || fail "changed address reset"
grep -aq "^NUMBER2=1" "$work/demo/★MailData/ini.ini" || fail "changed switch reset"
grep -q "^NAME=someone" "$work/demo/★MailData/iniIdPass.ini" || fail "changed account reset"
second_pop3=$(grep -a "^POP3=" "$work/demo/pelmora.ini" | tr -d '\r')
. "$work/demo-server/servers"
[ "$second_pop3" = "POP3=$LAST_POP3" ] || fail "server line not moved to the new demo server ($second_pop3, $LAST_POP3, first $first_pop3)"
echo PASS
