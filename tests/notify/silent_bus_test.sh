#!/usr/bin/env bash
# The real program on an X display with a session bus whose daemon is stopped (kill -STOP),
# inside a private network namespace: the view and the first pass come as they do without a
# bus, monitoring goes on, a point that goes down is told in one line on standard error
# (the bus does not answer), and
# SIGTERM ends the run with both files written.
# Usage: silent_bus_test.sh PROGRAM
set -uo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../netlab/lab.sh"
lab_enter "-n" "the silent bus test needs root for its private network namespace" "$@"
for tool in /usr/bin/dbus-daemon /usr/bin/Xvfb /usr/bin/xdotool /usr/sbin/nft; do
    [ -x "$tool" ] || { echo "SKIP: $tool is missing (scripts/deps.sh installs it)"; exit 77; }
done
set -e
work=$(mktemp -d)
pids=()
bus_pid=
cleanup() {
    [ -n "$bus_pid" ] && kill -CONT "$bus_pid" 2>/dev/null
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
wait_for() {
    local n=$(($1 * 10)); shift
    for _ in $(seq "$n"); do "$@" && return 0; sleep 0.1; done
    return 1
}
mkdir -m 700 "$work/runtime" "$work/run"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
wait_for 10 test -s "$work/display"
export DISPLAY=:$(cat "$work/display")

# A bus of the test's own, which starts no service of the machine's.
mkdir "$work/services"
cp "$here/private-bus.conf" "$work/bus.conf"
/usr/bin/dbus-daemon --config-file="$work/bus.conf" --nofork --address="unix:path=$work/bus" \
    --print-address=1 >"$work/address" 2>/dev/null &
bus_pid=$!
pids+=($bus_pid)
wait_for 10 test -s "$work/address"
kill -STOP "$bus_pid"

export XDG_RUNTIME_DIR=$work/runtime DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/address")
unset QT_QPA_PLATFORM
cd "$work/run"
lab_environment . pc01=127.0.0.21
lab_settings .
log=LOG/$(date +%Y%m%d).log
blocks() { local n; n=$(grep -c -- '^-----' "$log" 2>/dev/null) || true; echo "${n:-0}"; }
blocks_from() { [ "$(blocks)" -ge "$1" ]; }

# pc01 silent: a change to tell.
nft -f - <<'NFT'
table ip quiet {
    chain in { type filter hook input priority 0; ip daddr 127.0.0.21 icmp type echo-request drop; }
}
NFT
"$program" 2>"$work/stderr" &
pid=$!
pids+=($pid)
# A bus that holds its callers keeps them for 25 s and more; these come within a few.
view=$(timeout 10 xdotool search --sync --onlyvisible --name '^Quorvel$' | head -1 || true)
[ -n "$view" ] && echo "ok   the view is shown" || fail "no view while the bus is stopped"
wait_for 10 blocks_from 1 && echo "ok   the first pass is logged" || fail "no pass logged"
wait_for 10 blocks_from 3 && echo "ok   passes go on" || fail "passes stopped"
wait_for 10 grep -q 'セッションバスが応答しません' "$work/stderr" &&
    echo "ok   told: $(grep '^quorvel:' "$work/stderr")" || fail "nothing said of the silent bus"
[ "$(grep -c '^quorvel:' "$work/stderr")" -eq 1 ] || fail "told more than once: $(cat "$work/stderr")"
rm Environment.ini Quorvel.ini
kill -TERM "$pid"
status=0
timeout 10 tail --pid="$pid" -f /dev/null || true
wait "$pid" || status=$?
[ "$status" -eq 0 ] && echo "ok   SIGTERM: status 0" || fail "SIGTERM status $status"
[ -f Environment.ini ] && [ -f Quorvel.ini ] && echo "ok   both files written" ||
    fail "files not written on SIGTERM"
[ "$fails" -eq 0 ] || cat "$work/stderr"
[ "$fails" -eq 0 ]
