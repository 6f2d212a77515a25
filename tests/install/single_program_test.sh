#!/bin/bash
# One program folder, one running program: real program processes on one folder. A second start
# brings the running one forward and ends without touching any file; a start that cannot reach
# the running one says so; the lock of a killed program is taken over.
#   single_program_test.sh BUILD_DIR
set -euo pipefail
program="$(cd "$1" && pwd)/app/koseimail"
work=$(mktemp -d /tmp/klock.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export KOSEIMAIL_DIR="$work/folder" QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$KOSEIMAIL_DIR"
lock="$KOSEIMAIL_DIR/★MailData/.koseimail-lock"

# Every file of the folder with its size, time and contents.
snapshot() {
  (cd "$KOSEIMAIL_DIR" && find . -printf '%p %y %s %T@ %m\n' | sort && find . -type f -exec md5sum {} + | sort)
}

# Starts the program on the folder and waits until it is up (its settings written at start).
start() {
  (cd "$KOSEIMAIL_DIR" && exec "$program" 2>>"$work/stderr") &
  started=$!
  pids+=("$started")
  for _ in $(seq 300); do
    [ -e "$KOSEIMAIL_DIR/★MailData/plmdata2.data" ] && break
    sleep 0.1
  done
  sleep 2
  kill -0 "$started" 2>/dev/null || fail "the program ended by itself: $(cat "$work/stderr")"
}

# A later start on the same folder: reaches the running one and ends by itself, with status 0.
later_start_ends_quietly() {
  local before after pid
  before=$(snapshot)
  (cd "$KOSEIMAIL_DIR" && exec "$program" 2>"$work/later") &
  pid=$!
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; fail "the second start kept running: $(cat "$work/later")"; fi
  wait "$pid" || fail "the second start ended with status $?"
  ! grep -q "すでに起動しています" "$work/later" || fail "the running program was not reached: $(cat "$work/later")"
  after=$(snapshot)
  [ "$before" = "$after" ] || fail "the second start touched files: $(diff <(echo "$before") <(echo "$after"))"
}

start
first=$started
[ -e "$lock" ] || fail "no lock in the data folder"
later_start_ends_quietly
kill -0 "$first" 2>/dev/null || fail "the running program ended"

# Killed: its lock (and its address) are taken over by the next start.
kill -KILL "$first"
wait "$first" 2>/dev/null || true
start
second=$started
later_start_ends_quietly

# The running program cannot be reached (here: the lock is held by something else): said in
# Japanese, and nothing is touched. The box waits for the user; the test ends it.
kill -TERM "$second"
wait "$second" || fail "the program ended with status $? on SIGTERM"
before=$(snapshot)
flock "$lock" sleep 60 &
holder=$!
pids+=("$holder")
sleep 0.5
(cd "$KOSEIMAIL_DIR" && exec "$program" 2>"$work/unreachable") &
pid=$!
pids+=("$pid")
for _ in $(seq 300); do grep -q "すでに起動しています" "$work/unreachable" && break; sleep 0.1; done
grep -q "すでに起動しています" "$work/unreachable" || fail "not said: $(cat "$work/unreachable")"
kill -KILL "$pid"
after=$(snapshot)
[ "$before" = "$after" ] || fail "files touched: $(diff <(echo "$before") <(echo "$after"))"
echo PASS
