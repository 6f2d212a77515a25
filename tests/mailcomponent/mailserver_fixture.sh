#!/usr/bin/env bash
# ctest fixture: starts the local mail servers once per run in a short temporary folder and
# records that folder in BUILD_DIR/mailserver.dir for the tests, and links their certificate to
# BUILD_DIR/mailserver-cert.pem, which the tests trust through SSL_CERT_FILE as a user would;
# stops and removes them after.
set -euo pipefail
cmd=$1
build=$2
src=$(cd "$(dirname "$0")/../.." && pwd)
state="$build/mailserver.dir"
case "$cmd" in
  start)
    if [ -f "$state" ]; then
      old=$(cat "$state")
      "$src/scripts/mailserver" stop "$old" || true
      rm -rf "$old" "$state"
    fi
    dir=$(mktemp -d /tmp/km.XXXXXX)
    "$src/scripts/mailserver" start "$dir"
    ln -sfn "$dir/cert.pem" "$build/mailserver-cert.pem"
    echo "$dir" >"$state"
    ;;
  stop)
    [ -f "$state" ] || exit 0
    dir=$(cat "$state")
    "$src/scripts/mailserver" stop "$dir"
    rm -rf "$dir" "$state" "$build/mailserver-cert.pem"
    ;;
  *) echo "usage: $0 start|stop BUILD_DIR" >&2; exit 2 ;;
esac
