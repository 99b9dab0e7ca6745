#!/usr/bin/env bash
# The real program's desktop notifications, offscreen, inside a private network namespace:
# a session bus of the test's own with the stand-in notification server on it, a point on
# 127.0.0.0/8 made silent and answering again by a filter rule. Then the server goes away,
# and a run without any session bus: monitoring goes on and one line goes to standard error.
# Usage: e2e_notify_test.sh PROGRAM RECORDER
set -uo pipefail
program=$1
recorder=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../netlab/lab.sh"
lab_enter "-n" "the notification test needs root for its private network namespace" "$@"
for tool in /usr/bin/dbus-daemon /usr/bin/python3; do
    [ -x "$tool" ] || { echo "SKIP: $tool is missing (scripts/deps.sh installs it)"; exit 77; }
done
set -e
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/runtime" "$work/run"
export XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=offscreen
cd "$work/run"
# Passes every 2 s, text view, logging on; no Options.ini: the defaults (on, N = 2).
lab_environment . pc01=127.0.0.21
lab_settings .
log=LOG/$(date +%Y%m%d).log
silence() {
    nft -f - <<'NFT'
table ip quiet {
    chain in { type filter hook input priority 0; ip daddr 127.0.0.21 icmp type echo-request drop; }
}
NFT
}
speak() { nft delete table ip quiet; }
blocks() { local n; n=$(grep -c -- '^-----' "$log" 2>/dev/null) || true; echo "${n:-0}"; }
# wait_for SECONDS COMMAND...: true once the command succeeds.
wait_for() {
    local n=$(($1 * 10)); shift
    for _ in $(seq "$n"); do "$@" && return 0; sleep 0.1; done
    return 1
}
# field N KEY: a field of the Nth notification the server recorded (1 = first).
field() { /usr/bin/python3 -c 'import json,sys; print(json.loads(open(sys.argv[1]).read().splitlines()[int(sys.argv[2])])[sys.argv[3]])' "$work/notes" "$1" "$2"; }
notes() { local n; n=$(grep -c '^{' "$work/notes" 2>/dev/null) || true; echo "${n:-0}"; }
# blocks_from N / notes_from N: at least N log blocks / notifications so far.
# The program's own lines on standard error (Qt's platform plugin may add its own).
said() { grep -c '^quorvel:' "$work/stderr" || true; }
blocks_from() { [ "$(blocks)" -ge "$1" ]; }
notes_from() { [ "$(notes)" -ge "$1" ]; }

# A bus of the test's own, which starts no service of the machine's.
mkdir "$work/services"
cp "$here/private-bus.conf" "$work/bus.conf"
/usr/bin/dbus-daemon --config-file="$work/bus.conf" --nofork --address="unix:path=$work/bus" \
    --print-address=1 >"$work/address" 2>/dev/null &
pids+=($!)
wait_for 10 test -s "$work/address"
bus=$(head -n1 "$work/address")
/usr/bin/python3 "$recorder" "$bus" >"$work/notes" 2>"$work/recorder.err" &
server=$!
pids+=("$server")
wait_for 10 grep -q '^ready' "$work/notes" || { fail "recorder did not start"; cat "$work/recorder.err"; }

silence
DBUS_SESSION_BUS_ADDRESS=$bus "$program" 2>"$work/stderr" &
pid=$!
pids+=("$pid")

wait_for 30 notes_from 1 || fail "no notification for a silent point"
if [ "$(notes)" -ge 1 ]; then
    [ "$(field 1 app)" = Quorvel ] && [ "$(field 1 replaces)" = 0 ] && [ "$(field 1 urgency)" = 2 ] &&
        [ "$(field 1 summary)" = "接続できない監視ポイントがあります" ] &&
        [ "$(field 1 body)" = "pc01（127.0.0.21）に接続できません" ] &&
        echo "ok   down: critical, named with its address" ||
        fail "down notification: $(sed -n 2p "$work/notes")"
fi
# Told once: further silent passes add nothing.
before=$(blocks)
wait_for 20 blocks_from $((before + 2)) || fail "passes stopped"
[ "$(notes)" -eq 1 ] && echo "ok   a point that stays down is told once" || fail "$(notes) notifications for one down"

speak
wait_for 20 notes_from 2 || fail "no notification when the point answers again"
if [ "$(notes)" -ge 2 ]; then
    body=$(field 2 body)
    [ "$(field 2 replaces)" = "$(field 1 id)" ] && [ "$(field 2 urgency)" = 1 ] &&
        [ "$(field 2 summary)" = "監視ポイントに再接続しました" ] &&
        [[ "$body" == "pc01（127.0.0.21）に再接続しました（途切れていた時間 "*"秒）" ]] &&
        echo "ok   back: normal, replaces the down, names the outage ($body)" ||
        fail "back notification: $(sed -n 3p "$work/notes")"
fi
grep -q '^quorvel:' "$work/stderr" && fail "standard error with a server: $(cat "$work/stderr")"

# The server goes away: the next change is told on standard error once, monitoring goes on.
kill "$server"; wait "$server" 2>/dev/null || true
silence
before=$(blocks)
wait_for 30 grep -q 'デスクトップ通知を表示できません' "$work/stderr" || fail "nothing said without a server"
speak
wait_for 30 blocks_from $((before + 4)) || fail "passes stopped without a server"
silence
wait_for 30 blocks_from $((before + 8)) || fail "passes stopped without a server"
kill -0 "$pid" 2>/dev/null && echo "ok   no server: the program goes on" || fail "the program died without a server"
[ "$(said)" -eq 1 ] && [[ "$(grep '^quorvel:' "$work/stderr")" == *ServiceUnknown* ]] &&
    echo "ok   no server: one line on standard error: $(grep '^quorvel:' "$work/stderr")" ||
    fail "standard error without a server: $(cat "$work/stderr")"
kill -TERM "$pid"
wait "$pid" && echo "ok   SIGTERM: status 0" || fail "SIGTERM status after a lost server"

# The end of the run withdraws the notification it showed, and only that one.
/usr/bin/python3 "$recorder" "$bus" >"$work/notes" 2>"$work/recorder.err" &
server=$!
pids+=("$server")
wait_for 10 grep -q '^ready' "$work/notes" || fail "recorder did not start again"
DBUS_SESSION_BUS_ADDRESS=$bus "$program" 2>"$work/stderr" &
pid=$!
pids+=("$pid")
wait_for 30 notes_from 1 || fail "no notification in the run that ends"
kill -TERM "$pid"
wait "$pid" || fail "SIGTERM status with a notification shown"
if [ "$(notes)" -ge 1 ]; then
    closed=$(grep '^closed ' "$work/notes" || true)
    [ "$closed" = "closed $(field 1 id)" ] && echo "ok   SIGTERM: the notification shown is withdrawn ($closed)" ||
        fail "withdrawn at the end: '$closed'"
fi
kill "$server"; wait "$server" 2>/dev/null || true

# No session bus at all: the same.
speak
silence
env -u DBUS_SESSION_BUS_ADDRESS "$program" 2>"$work/stderr" &
pid=$!
pids+=("$pid")
before=$(blocks)
wait_for 20 grep -q 'デスクトップ通知を表示できません' "$work/stderr" || fail "nothing said without a bus"
speak
wait_for 20 blocks_from $((before + 6)) || fail "passes stopped without a bus"
kill -0 "$pid" 2>/dev/null && [ "$(said)" -eq 1 ] && grep -q 'セッションバス' "$work/stderr" &&
    echo "ok   no bus: the program goes on, one line: $(grep '^quorvel:' "$work/stderr")" ||
    fail "without a bus: $(cat "$work/stderr")"
kill -TERM "$pid"
wait "$pid" && echo "ok   SIGTERM: status 0" || fail "SIGTERM status without a bus"
[ "$fails" -eq 0 ]
