#!/usr/bin/env bash
# The real programs, desktop and service, with a name server that never answers (its queries
# dropped by nftables), "options timeout:3 attempts:1", interval 3, two names looked up by
# DHCP (pcfast in /etc/hosts, pcghost only the silent server could answer) and three fixed
# points: each tick gives one block in the day's log, no two blocks share a stamp, consecutive
# blocks are the interval apart give or take a second, and pcfast is in force from the first
# block on. Inside "unshare -m -n" with the test's own /etc/hosts and /etc/resolv.conf.
# Usage: passpertick_test.sh PROGRAM [SERVICE]
set -uo pipefail
program=$1
service=${2:-}
source "$(dirname "$0")/lab.sh"
lab_enter "-m -n" "the pass-per-tick test needs root for its private namespaces" "$@"
lab_need nft
set -e
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
lab_name_service "$work" 127.0.0.53 "timeout:3 attempts:1" "127.0.0.1 localhost" "127.0.0.5 pcfast"
lab_silent_name_server 127.0.0.53
set +e

# One run of 20 s at interval 3 in a folder of its own, then the checks of its log.
check() { # NAME COMMAND...
    local name=$1 dir=$work/$1
    shift
    mkdir -m 700 "$dir" "$dir/runtime"
    cd "$dir"
    lab_environment . pcfast=dhcp pcghost=dhcp router=127.0.0.1
    # Interval 3, text view, DHCP in use, logging on.
    lab_settings . 3,0,2,1,0,0,1,128
    XDG_RUNTIME_DIR=$dir/runtime QT_QPA_PLATFORM=offscreen "$@" 2>"$dir/stderr" &
    pid=$!
    sleep 20
    kill -TERM "$pid"
    wait "$pid"
    pid=
    local log=LOG/$(date +%Y%m%d).log
    # The stamp of each block: its router line.
    local stamps blocks distinct gaps g bad=0
    stamps=$(grep 'router' "$log" 2>/dev/null | awk '{print $1" "$2}')
    blocks=$(printf '%s\n' "$stamps" | grep -c .)
    distinct=$(printf '%s\n' "$stamps" | sort -u | grep -c .)
    echo "     $name: $blocks blocks in 20 s: $(printf '%s\n' "$stamps" | awk '{print $2}' | tr '\n' ' ')"
    # 20 s at 3 s: the start-up pass and six ticks.
    [ "$blocks" -ge 6 ] && [ "$blocks" -le 8 ] && echo "ok   $name: one block per tick" ||
        fail "$name: $blocks blocks in 20 s at interval 3"
    [ "$distinct" -eq "$blocks" ] && echo "ok   $name: no two blocks with the same stamp" ||
        fail "$name: $((blocks - distinct)) blocks share a stamp"
    # Consecutive blocks are a tick apart, within a second: stamps in whole seconds read a
    # gap of 3.0 s as 2, 3 or 4.
    gaps=$(printf '%s\n' "$stamps" | while read -r d t; do date -d "$d $t" +%s; done |
        awk 'NR > 1 { print $1 - prev } { prev = $1 }' | tr '\n' ' ')
    for g in $gaps; do
        [ "$g" -ge 2 ] && [ "$g" -le 4 ] || { fail "$name: blocks $g s apart (gaps: $gaps)"; bad=1; break; }
    done
    [ "$bad" -eq 0 ] && echo "ok   $name: blocks ${gaps}s apart"
    # The name in /etc/hosts never waits for the silent one.
    local fast
    fast=$(grep 'pcfast' "$log" 2>/dev/null | head -1)
    case $fast in
    *127.0.0.5*) echo "ok   $name: pcfast in force from the first block" ;;
    *) fail "$name: the first block has pcfast as: $fast" ;;
    esac
    grep 'pcfast' "$log" | grep -q '接続が確認できませんでした' && fail "$name: pcfast logged unreached"
    grep -q 'pcghost' "$log" || fail "$name: pcghost not logged"
    [ -s "$dir/stderr" ] && [ "$fails" -ne 0 ] && cat "$dir/stderr"
    cd "$work"
}
check desktop "$program"
[ -n "$service" ] && check service "$service" --folder "$work/service"
[ "$fails" -eq 0 ]
