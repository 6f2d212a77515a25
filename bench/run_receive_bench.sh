#!/usr/bin/env bash
# Receive-loop benchmark: the component's full loop (bench/receive_loop.cpp) against fetchmail
# (delivering to a BSMTP file, so no MTA is involved) on the same Dovecot mailbox, side by side.
# Each run refills the mailbox with N messages of SIZE bytes; the median of RUNS runs is kept.
#   bench/run_receive_bench.sh [N] [SIZE] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
N=${1:-1000}; SIZE=${2:-4096}; RUNS=${3:-5}
PY=/usr/bin/python3

./scripts/setup
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j2 --target mail_receive_bench >/dev/null
BIN=build-bench/tests/mailcomponent/mail_receive_bench

DIR=$(mktemp -d /tmp/kmb.XXXXXX)
trap './scripts/mailserver stop "$DIR" >/dev/null 2>&1 || true; rm -rf "$DIR"' EXIT
./scripts/mailserver start "$DIR" >/dev/null
. "$DIR/env"
# Both sides speak TLS (STLS, which the server offers), trusting the servers' own certificate.
export SSL_CERT_FILE="$CA_FILE"
uid=-1
[ "$(id -u)" -eq 0 ] && uid=$(id -u mail)

export FETCHMAILHOME="$DIR/fetchmail"
mkdir -p "$FETCHMAILHOME" "$DIR/attach"
cat >"$FETCHMAILHOME/fetchmailrc" <<RC
poll 127.0.0.1 protocol pop3 port $POP3_PORT
  user "bench" password "$MAIL_PASSWORD" is "$(id -un)" here
  fetchall nokeep sslcertck sslcertfile "$CA_FILE" sslcommonname localhost
RC
chmod 600 "$FETCHMAILHOME/fetchmailrc"

fill() { rm -rf "$MAIL_ROOT/bench"; $PY bench/fill_mailbox.py "$MAIL_ROOT/bench" "$N" "$SIZE" "$uid"; }
now() { date +%s.%N; }
left() { find "$MAIL_ROOT/bench/new" "$MAIL_ROOT/bench/cur" -type f | wc -l; }

ours=(); theirs=()
for run in $(seq "$RUNS"); do
  fill
  t0=$(now)
  "$BIN" "127.0.0.1:$POP3_PORT" bench "$MAIL_PASSWORD" "$DIR/attach" >/dev/null
  t1=$(now)
  [ "$(left)" -eq 0 ] || { echo "component left messages on the server" >&2; exit 1; }
  ours+=("$($PY -c "print(round($t1 - $t0, 3))")")

  fill
  rm -f "$DIR/out.bsmtp"
  t0=$(now)
  fetchmail -f "$FETCHMAILHOME/fetchmailrc" --nosyslog --silent --bsmtp "$DIR/out.bsmtp" >/dev/null 2>&1 || true
  t1=$(now)
  [ "$(left)" -eq 0 ] || { echo "fetchmail left messages on the server" >&2; exit 1; }
  theirs+=("$($PY -c "print(round($t1 - $t0, 3))")")
  echo "run $run: component ${ours[-1]} s, fetchmail ${theirs[-1]} s"
done

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
mo=$(median "${ours[@]}"); mf=$(median "${theirs[@]}")
echo "median: component $mo s, fetchmail $mf s, ratio component/fetchmail $($PY -c "print(round($mo / $mf, 2))")"
