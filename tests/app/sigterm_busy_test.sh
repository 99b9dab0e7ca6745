#!/usr/bin/env bash
# SIGTERM while the window thread is busy for good: the program still ends, with status 0,
# its files whole and no temporary file or lock left; it waits for a write in flight and
# says on standard error how it ended. Runs a copy of the program whose window thread a test
# hook keeps busy, offscreen, inside a private network namespace.
# Usage: sigterm_busy_test.sh BUSY_PROGRAM
set -uo pipefail
program=$(readlink -f "$1")
source "$(dirname "$0")/../netlab/lab.sh"
lab_enter "-n" "the SIGTERM test runs the program in a private network namespace, which needs root" "$@"
# The passes before the thread is held must reach the loopback point and be logged: ping
# sockets are allowed here (a fresh namespace allows none, and this copy has no helper beside
# it; a pass that cannot probe is never logged).
sysctl -qw net.ipv4.ping_group_range="0 2147483647"
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=offscreen

run_case() { # run_case NAME WRITING EXPECTED_WORD
    local name=$1 writing=$2 word=$3 folder=$work/$1
    mkdir "$folder"
    cd "$folder"
    lab_environment .
    lab_settings .
    local sums
    sums=$(md5sum Environment.ini Quorvel.ini)
    QUORVEL_BUSY=$work/$name.busy QUORVEL_BUSY_WRITING=$writing "$program" 2>"$work/$name.err" &
    pid=$!
    for _ in $(seq 100); do [ -f "$work/$name.busy" ] && break; sleep 0.1; done
    [ -f "$work/$name.busy" ] || { fail "$name: the window thread never became busy"; return; }
    kill -TERM "$pid"
    # Without the watchdog the program would never end: the loop never takes the signal.
    local status=
    if ! lab_gone "$pid"; then
        fail "$name: still running 5 s after SIGTERM"
        kill -KILL "$pid"
    fi
    wait "$pid"; status=$?
    pid=
    [ "$status" -eq 0 ] && echo "ok   $name: ended with status 0" || fail "$name: status $status"
    grep -q "$word" "$work/$name.err" && echo "ok   $name: $(grep quorvel: "$work/$name.err" | tail -1)" ||
        fail "$name: standard error: $(cat "$work/$name.err")"
    [ "$sums" = "$(md5sum Environment.ini Quorvel.ini)" ] || fail "$name: a configuration file changed"
    local left
    left=$(ls -A | grep -vxE 'Environment.ini|Quorvel.ini|LOG' || true)
    [ -z "$left" ] || fail "$name: left behind: $left"
    [ -s "LOG/$(date +%Y%m%d).log" ] || fail "$name: no pass logged before the thread became busy"
    cd "$work"
}

run_case between 0 "書き込みの途中でないことを確かめて終了しました"
run_case writing 1 "書き込みの終わりを待たずに終了しました"
[ "$fails" -eq 0 ]
