#!/usr/bin/env bash
# The real program end to end, offscreen, inside a private network namespace, in a
# temporary folder whose points are all on 127.0.0.0/8 or not in use. It runs as a normal user
# on a machine as stock Debian 12 leaves it (no ping sockets; the helper with the capability
# the package gives it), or with --ping-sockets where ping sockets are allowed instead.
# Usage: e2e_test.sh [--ping-sockets] PROGRAM
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lab.sh"
lab_enter "-n" "the end-to-end test needs root for its private network namespace" "$@"
source "$here/stock.sh"
route=
if [ "$1" = --ping-sockets ]; then
    route=--ping-sockets
    shift
fi
program=$1
set -e
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
stock_machine $route "$work/bin" "$program"
program=$work/bin/$(basename "$program")
chmod 755 "$work"
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=offscreen
cd "$work"
lab_environment . pc01=127.0.0.2
lab_settings .
# Not the copies in bin/: a change of owner takes a file capability away.
chown "$stock_user:$stock_user" "$work" "$work/runtime" Environment.ini Quorvel.ini

"${as_user[@]}" "$program" 2>"$work/stderr" &
pid=$!
log=LOG/$(date +%Y%m%d).log
for _ in $(seq 100); do
    [ -s "$log" ] && grep -q "pc01" "$log" && break
    sleep 0.1
done
if grep -q "ループバック  127.0.0.1" "$log" 2>/dev/null; then echo "ok   first pass logged"; else fail "no log block"; cat "$work/stderr"; fi
grep -q "pc01" "$log" && ! grep -q "接続が確認できませんでした" "$log" || fail "every point on lo should answer"

sums=$(md5sum Environment.ini Quorvel.ini)
listing=$(ls -la --time-style=full-iso)
start=$(date +%s%N)
timeout 10 "${as_user[@]}" "$program"
status=$?
took=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$status" -eq 0 ] && echo "ok   second copy ended with status 0 in ${took} ms" || fail "second copy status $status"
[ "$sums" = "$(md5sum Environment.ini Quorvel.ini)" ] || fail "second copy changed a file"
kill -0 "$pid" || fail "first copy died"

rm Quorvel.ini
kill -TERM "$pid"
wait "$pid"
status=$?
pid=
[ "$status" -eq 0 ] && echo "ok   SIGTERM: status 0" || fail "SIGTERM status $status"
[ -f Quorvel.ini ] && [ -f Environment.ini ] && echo "ok   both files written" || fail "files not written on SIGTERM"
grep -q $'^2,0,1,1,1,1,1,128\r$' Quorvel.ini || fail "settings written wrongly: $(head -1 Quorvel.ini)"

# A lock left behind by a crash does not block the next start.
"${as_user[@]}" "$program" 2>>"$work/stderr" &
pid=$!
sleep 1
kill -KILL "$pid"; wait "$pid" 2>/dev/null || true
blocks=$(grep -c -- '^-----' "$log")
"${as_user[@]}" "$program" 2>>"$work/stderr" &
pid=$!
for _ in $(seq 100); do
    [ "$(grep -c -- '^-----' "$log")" -gt "$blocks" ] && break
    sleep 0.1
done
[ "$(grep -c -- '^-----' "$log")" -gt "$blocks" ] && echo "ok   started again after a crash" || fail "stale lock blocked the start"
kill -TERM "$pid"; wait "$pid" || fail "second run did not end cleanly"
pid=
[ "$fails" -eq 0 ]
