#!/usr/bin/env bash
# The service's metrics endpoint under load, on loopback in a network namespace of its own:
# with 1,000 idle connections held open and a slow client, every scrape is still answered
# and passes still run (quorvel_passes_total grows while the load is on). Then a flood:
# 1,000 idle connections, each opened again as soon as the server closes it, and a client
# cycling through 2,000 connections as fast as it can, while one scrape a second is each
# answered within 100 ms; the service still ends on SIGTERM in the middle of it.
# Usage: scrapeload_test.sh SERVICE SCRAPELOAD
set -uo pipefail
service=$1
load=$2
source "$(dirname "$0")/lab.sh"
lab_enter "-n" "the load test needs root for its private network namespace" "$@"
set -e
ulimit -n 4096
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
lab_environment "$work" pc01=127.0.0.5
lab_settings "$work" 1,0,1,0,1,0,1,128
"$service" --folder "$work" --metrics 127.0.0.1:9871 2>"$work/err" &
pid=$!
for _ in $(seq 50); do "$load" 9871 1 >"$work/probe" 2>/dev/null && grep -q '^answered 1' "$work/probe" && break; sleep 0.1; done
set +e
# 300 scrapes 10 ms apart: about 3 s under load, passes every second.
"$load" 9871 300 1000 1 10 >"$work/result"
cat "$work/result"
value() { awk -v k="$1" '$1 == k {print $2}' "$work/result"; }
[ "$(value idle_held)" -eq 1000 ] || fail "could not hold 1000 connections"
[ "$(value answered)" -eq 300 ] && echo "ok   every scrape answered" || fail "scrapes unanswered"
[ "$(value passes_last)" -gt "$(value passes_first)" ] && echo "ok   passes went on" ||
    fail "no pass while the endpoint was loaded"
kill -0 "$pid" || fail "service ended: $(cat "$work/err")"

# The flood: 15 scrapes a second apart, after a second of load.
"$load" 9871 15 1000 0 1000 1 2000 1000 >"$work/flood" 2>"$work/flood.err"
cat "$work/flood" "$work/flood.err"
value() { awk -v k="$1" '$1 == k {print $2}' "$work/flood"; }
[ "$(value answered)" -eq 15 ] && [ "$(value over100)" -eq 0 ] &&
    echo "ok   every scrape of the flood answered within 100 ms" ||
    fail "$(value over100) of 15 scrapes failed or took over 100 ms in the flood"
[ "$(value reopened)" -gt 1000 ] && [ "$(value cycled)" -gt 2000 ] ||
    fail "the flood was not on: $(value reopened) reopened, $(value cycled) cycled"

# SIGTERM while 1,000 connections are open and more keep coming.
"$load" 9871 5 1000 0 1000 1 2000 >/dev/null 2>&1 &
flood=$!
sleep 2
kill -TERM "$pid"
if ! lab_gone "$pid"; then
    fail "the service did not end on SIGTERM under the flood"
else
    wait "$pid"; status=$?; pid=
    [ "$status" -eq 0 ] && echo "ok   SIGTERM under the flood ends the service (status 0)" ||
        fail "status $status after SIGTERM"
fi
wait "$flood"
[ "$fails" -eq 0 ]
