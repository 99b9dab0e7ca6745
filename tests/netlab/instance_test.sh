#!/usr/bin/env bash
# One program per working folder: a second start on the same folder with a runtime folder
# of its own (another login) ends at once with status 0, says on standard error who holds
# the folder, and the day's log gets one block per tick; what a crash, a power cut or another
# user may leave at .quorvel.lock (a stale file, an empty one, a FIFO) never blocks a start.
# Runs the real program offscreen inside a private network namespace.
# Usage: instance_test.sh PROGRAM
set -uo pipefail
program=$(readlink -f "$1")
source "$(dirname "$0")/lab.sh"
lab_enter "-n" "the single-instance test needs root for its private network namespace" "$@"
set -e
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -m 700 "$work/login1" "$work/login2"
mkdir "$work/folder"
export QT_QPA_PLATFORM=offscreen
cd "$work/folder"
lab_environment .
lab_settings .
log=LOG/$(date +%Y%m%d).log
blocks() { if [ -f "$log" ]; then grep -c -- '^-\{75\}' "$log" || true; else echo 0; fi; }

XDG_RUNTIME_DIR=$work/login1 "$program" 2>"$work/first.err" &
pid=$!
for _ in $(seq 100); do [ "$(blocks)" -ge 1 ] && break; sleep 0.1; done
[ "$(blocks)" -ge 1 ] || { fail "the first program logged no pass"; cat "$work/first.err"; exit 1; }

# The second login: its own runtime folder, the same working folder.
start=$(date +%s%N)
set +e
XDG_RUNTIME_DIR=$work/login2 timeout 10 "$program" 2>"$work/second.err"
status=$?
set -e
[ "$status" -eq 0 ] && echo "ok   second program ended with status 0" || fail "second program: status $status"
grep -q "ホスト $(hostname) のプロセス $pid quorvel" "$work/second.err" &&
    echo "ok   it names the holder: $(head -1 "$work/second.err")" ||
    fail "the holder is not named: $(cat "$work/second.err")"
kill -0 "$pid" || fail "the first program ended"

# Passes over a few ticks: one block each, never two with one stamp.
sleep 5
elapsed=$(( ($(date +%s%N) - start) / 1000000000 + 2 ))
n=$(blocks)
stamps=$(grep -A2 -- '^-\{75\}' "$log" | grep -E '^[0-9]{4}/' | cut -c1-19 | sort | uniq -d)
[ -z "$stamps" ] || fail "two blocks with one stamp: $stamps"
# At most one block per 2 s tick since the start (and the first pass), however it is counted.
[ "$n" -ge 3 ] && [ "$n" -le $((elapsed / 2 + 2)) ] && echo "ok   $n blocks in about ${elapsed} s at 2 s" ||
    fail "$n blocks in about ${elapsed} s at 2 s"

kill -TERM "$pid"
wait "$pid" || fail "the first program did not end cleanly"
pid=
[ ! -e .quorvel.lock ] || fail "the lock stayed after the end"

# What a crash, a power cut or a hostile user may leave at .quorvel.lock: a lock file of another
# machine whose lock is gone, an empty file, a FIFO. None of them holds the kernel's lock, so
# none keeps the program from starting, and a FIFO never hangs it.
for left in other-machine empty fifo; do
    rm -f .quorvel.lock
    case $left in
    other-machine) printf '999999\nquorvel\noffice-pc2\n0123456789abcdef0123456789abcdef\n\n' >.quorvel.lock ;;
    empty) : >.quorvel.lock ;;
    fifo) mkfifo .quorvel.lock ;;
    esac
    before=$(blocks)
    XDG_RUNTIME_DIR=$work/login1 "$program" 2>"$work/$left.err" &
    pid=$!
    for _ in $(seq 100); do [ "$(blocks)" -gt "$before" ] && break; sleep 0.1; done
    [ "$(blocks)" -gt "$before" ] && echo "ok   $left lock left at .quorvel.lock: the program monitors" ||
        fail "$left lock left at .quorvel.lock: no pass logged: $(cat "$work/$left.err")"
    kill -TERM "$pid"
    lab_gone "$pid" || { fail "$left: SIGTERM not honoured within 5 s"; kill -KILL "$pid"; }
    wait "$pid" || fail "$left: the program did not end cleanly"
    pid=
done
[ -p .quorvel.lock ] || fail "the FIFO was touched"
rm -f .quorvel.lock
[ "$fails" -eq 0 ]
