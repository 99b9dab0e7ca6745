#!/usr/bin/env bash
# The service started as nobody holding cap_net_raw in its ambient set (what the system
# unit's AmbientCapabilities=CAP_NET_RAW gives), in a private network namespace. Where
# nobody may open ping sockets it starts the helper quorvel-rawping at once, which inherits
# the capability and holds the one raw socket; the service itself ends with no capability
# and no raw socket, and its passes reach 127.0.0.1. It refuses Qt's plugin options while
# privileged. Where ping sockets are allowed it starts no helper and still gives all up.
# On this route the helper gets no file capability, so it is the helper itself that keeps
# its raw socket out of reach: a process of the same user (the service, or anyone who took
# it over) gets nothing of it through pidfd_getfd or /proc/PID/fd.
# Usage: service_rawroute_test.sh SERVICE HELPER RAWPINGTALK FDGRAB
set -uo pipefail
service=$1
helper=$2
talk=$3
grab=$4
source "$(dirname "$0")/lab.sh"
lab_enter "-n" "the raw-route service test needs root for setpriv and a private network namespace" "$@"
lab_need setpriv
set -e
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir -p "$work/bin"
# Beside each other, as installed: the service finds its helper next to itself. Neither file
# has a file capability.
cp "$service" "$work/bin/quorvel-service"
cp "$helper" "$work/bin/quorvel-rawping"
cp "$talk" "$work/bin/rawpingtalk"
cp "$grab" "$work/bin/fdgrab"
chmod -R a+rX "$work/bin"
as_nobody_with_raw=("${as_nobody[@]}" --inh-caps +net_raw --ambient-caps +net_raw)

# start ARGS...: the service as nobody, with the capability, in a fresh working folder;
# waits for its first pass that reached pc01.
start() {
    rm -rf "$work/run"
    mkdir -p "$work/run"
    lab_environment "$work/run" pc01=127.0.0.2
    lab_settings "$work/run"
    chown -R 65534:65534 "$work/run"
    log=$work/run/LOG/$(date +%Y%m%d).log
    "${as_nobody_with_raw[@]}" env -i PATH=/usr/bin:/bin HOME="$work/run" \
        QT_PLUGIN_PATH="$work/run" "$work/bin/quorvel-service" --folder "$work/run" "$@" \
        2>"$work/stderr" &
    pid=$!
    lab_wait_for "$pid" "$log" pc01 || true
}
stop() {
    lab_stop "$pid"
    pid=
}
caps() { lab_caps "$1" "Inh|Prm|Eff|Amb"; }
none=$lab_no_caps
answered() {
    grep -q "ループバック  127.0.0.1" "$log" 2>/dev/null &&
        ! grep -q "接続が確認できませんでした" "$log" 2>/dev/null
}

# The set-up really gives the capability, ambient.
[ "$("${as_nobody_with_raw[@]}" awk '/^CapAmb:/ {print $2}' /proc/self/status)" = 0000000000002000 ] ||
    { echo "SKIP: setpriv cannot raise an ambient capability here"; exit 77; }

sysctl -qw net.ipv4.ping_group_range="1 0"
start
answered && echo "ok   ping sockets refused: the passes reach 127.0.0.1 through the helper" ||
    { fail "no answered pass logged"; cat "$work/stderr" "$log" 2>/dev/null; }
[ "$(caps "$pid")" = "$none" ] && [ "$(lab_raw_sockets "$pid")" -eq 0 ] &&
    echo "ok   the service holds no capability (Inh Prm Eff Amb all 0) and no raw socket" ||
    fail "the service holds $(caps "$pid") and $(lab_raw_sockets "$pid") raw sockets"
helpers=
for h in $(lab_children "$pid"); do
    [ "$(readlink "/proc/$h/exe")" = "$work/bin/quorvel-rawping" ] || continue
    helpers="$helpers $h"
    [ "$(caps "$h")" = "$none" ] && [ "$(lab_raw_sockets "$h")" -eq 1 ] &&
        echo "ok   its helper $h holds the one raw socket, without capabilities once it is open" ||
        fail "the helper holds $(caps "$h") and $(lab_raw_sockets "$h") raw sockets"
    got=$("${as_nobody[@]}" "$work/bin/fdgrab" "$h" 2>&1)
    [ "$got" = nothing ] &&
        echo "ok   the service's user gets nothing of the helper's files (pidfd_getfd, /proc/$h/fd)" ||
        fail "the service's user took from the helper: $got"
done
[ -n "$helpers" ] || fail "no helper was started"
# The same grab works on a process that is dumpable: the service itself.
got=$("${as_nobody[@]}" "$work/bin/fdgrab" "$pid" 2>&1)
echo "$got" | grep -q "^pidfd_getfd" &&
    echo "ok   the grab itself works: it takes the service's own files" ||
    fail "the grab took nothing from the service either: $got"
grep -q "生 ICMP の補助プログラム" "$work/stderr" && fail "the helper was told as not started: $(cat "$work/stderr")"
# Two helpers: the one in use and a spare started with it while the capability was there.
# The one in use (started first) stopped by the service's user: the spare takes over within
# the pass, and no pass reads a point as down; the stopped one is ended.
set -- $helpers
[ "$#" -eq 2 ] || fail "wanted the helper and its spare, found:$helpers"
started() { awk '{ sub(/^.*\) /, ""); print $20 }' "/proc/$1/stat"; }
current=$1
[ "$#" -eq 2 ] && { [ "$(started "$2")" -lt "$(started "$1")" ] ||
    { [ "$(started "$2")" -eq "$(started "$1")" ] && [ "$2" -lt "$1" ]; }; } && current=$2
blocks() { grep -c "ループバック  127.0.0.1" "$log" 2>/dev/null || echo 0; }
before=$(blocks)
kill -STOP "$current"
for _ in $(seq 150); do [ "$(blocks)" -ge $((before + 3)) ] && break; sleep 0.1; done
# The pass asked again is a pass like any other: nothing is told of it either.
if [ "$(blocks)" -ge $((before + 3)) ] && answered && ! kill -0 "$current" 2>/dev/null &&
    ! grep -q "確認できません" "$work/stderr"; then
    echo "ok   a helper stopped by its user is replaced by its spare: $(( $(blocks) - before )) passes on, none down"
else
    fail "after SIGSTOP of helper $current: $(( $(blocks) - before )) passes, $(grep -c 接続が確認できませんでした "$log") down lines, told: $(cat "$work/stderr")"
    kill -CONT "$current" 2>/dev/null
fi
stop

# The helper started straight from a shell of that user holding the ambient capability: the
# same user gets nothing of it, while it gets the files of the shell's other process.
mkfifo "$work/hold"
"${as_nobody_with_raw[@]}" "$work/bin/rawpingtalk" "$work/bin/quorvel-rawping" hold 127.0.0.1 \
    <"$work/hold" >"$work/held" &
talker=$!
exec 7>"$work/hold" # the talker keeps its helper until this end closes
for _ in $(seq 50); do [ -s "$work/held" ] && break; sleep 0.1; done
h=$(head -1 "$work/held")
if [ -n "$h" ]; then
    [ "$(lab_raw_sockets "$h")" -eq 1 ] || fail "the held helper holds $(lab_raw_sockets "$h") raw sockets"
    got=$("${as_nobody[@]}" "$work/bin/fdgrab" "$h" 2>&1)
    [ "$got" = nothing ] && echo "ok   ambient route: nobody gets nothing of its own helper's raw socket" ||
        fail "ambient route: nobody took from the helper: $got"
    # The talker still holds the capability, which keeps pidfd_getfd away; its folder is open.
    got=$("${as_nobody[@]}" "$work/bin/fdgrab" "$talker" 2>&1)
    [ "$got" != nothing ] || fail "ambient route: the grab took nothing from the talker either"
else
    fail "the helper was not started with the ambient capability"
fi
exec 7>&-
wait "$talker" 2>/dev/null || true

# With the capability, Qt's options that load code are refused before anything runs.
set +e
"${as_nobody_with_raw[@]}" "$work/bin/quorvel-service" --folder "$work/run" \
    -platformpluginpath "$work/run" 2>"$work/stderr"
status=$?
set -e
[ "$status" -eq 2 ] && grep -q "受け付けません" "$work/stderr" &&
    echo "ok   with the capability Qt's plugin options are refused: $(head -1 "$work/stderr")" ||
    fail "plugin option with the capability: status $status, $(cat "$work/stderr")"

# Ping sockets allowed: no helper, nothing held.
sysctl -qw net.ipv4.ping_group_range="0 2147483647"
start
answered && echo "ok   ping sockets allowed: the passes reach 127.0.0.1" ||
    { fail "ping sockets: no answered pass logged"; cat "$work/stderr"; }
[ "$(caps "$pid")" = "$none" ] && [ "$(lab_raw_sockets "$pid")" -eq 0 ] && [ -z "$(lab_children "$pid")" ] &&
    echo "ok   with ping sockets the service starts no helper and holds nothing" ||
    fail "with ping sockets: caps $(caps "$pid"), $(lab_raw_sockets "$pid") raw sockets, children $(lab_children "$pid")"
stop
[ "$fails" -eq 0 ]
