#!/usr/bin/env bash
# The service's metrics endpoint under load, on loopback in a network namespace of its own:
# with 1,000 idle connections held open and a slow client, every scrape is still answered
# and passes still run (quorvel_passes_total grows while the load is on).
# Usage: scrapeload_test.sh SERVICE SCRAPELOAD
set -uo pipefail
service=$1
load=$2
source "$(dirname "$0")/enter.sh" "-n" "the load test needs root for its private network namespace" "$@" ||
    exit 1
set -e
ip link set lo up
ulimit -n 4096
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
printf '%s\r\n' '"インターネット","127.0.0.9",0,0' '"ループバック","127.0.0.1",0,1' \
    '"pc01","127.0.0.5",0,2' '"未使用","Not Monitoring",0,2' '"未使用","Not Monitoring",0,3' \
    '"未使用","Not Monitoring",0,4' >"$work/Environment.ini"
printf '1,0,1,0,1,0,1,128\r\n5055,4150,0,0\r\n3570,3660,0,0\r\n' >"$work/Quorvel.ini"
"$service" --folder "$work" --metrics 127.0.0.1:9871 2>"$work/err" &
pid=$!
for _ in $(seq 50); do "$load" 9871 1 >"$work/probe" && grep -q '^answered 1' "$work/probe" && break; sleep 0.1; done
set +e
fails=0
fail() { echo "FAIL $*"; fails=$((fails+1)); }
# 300 scrapes 10 ms apart: about 3 s under load, passes every second.
"$load" 9871 300 1000 1 10 >"$work/result"
cat "$work/result"
value() { awk -v k="$1" '$1 == k {print $2}' "$work/result"; }
[ "$(value idle_held)" -eq 1000 ] || fail "could not hold 1000 connections"
[ "$(value answered)" -eq 300 ] && echo "ok   every scrape answered" || fail "scrapes unanswered"
[ "$(value passes_last)" -gt "$(value passes_first)" ] && echo "ok   passes went on" ||
    fail "no pass while the endpoint was loaded"
kill -0 "$pid" || fail "service ended: $(cat "$work/err")"
[ "$fails" -eq 0 ]
