#!/usr/bin/env bash
# The real program under Xvfb while the name server never answers. Inside "unshare -m -n"
# the test puts its own /etc/hosts and an /etc/resolv.conf naming 127.0.0.53, whose DNS
# queries nftables drops, so that one look-up takes as long as glibc waits. Before that
# look-up ends: the view is shown, a key press is answered, the points with fixed addresses
# are probed at the interval, and SIGTERM ends the program with both files written.
# Usage: deadns_test.sh PROGRAM NETRESOLVE
set -uo pipefail
program=$1
netresolve=$2
source "$(dirname "$0")/lab.sh"
lab_enter "-m -n" "the dead name server test needs root for its private namespaces" "$@"
lab_need Xvfb xdotool nft
set -e
lab_work
lab_name_service "$work" 127.0.0.53 "timeout:5 attempts:2" "127.0.0.1 localhost"
lab_silent_name_server 127.0.0.53
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
queries() { lab_name_queries; }

mkdir -m 700 "$work/runtime" "$work/run" "$work/measure"
# DHCP in use: pc01 is looked up by name; the Internet host and the loopback are fixed.
table() { lab_environment "$1" pc01=dhcp; }
# How long the program's own look-up of that name takes here.
table "$work/measure"
t=$(now_ms)
(cd "$work/measure" && "$netresolve")
lookup_ms=$(( $(now_ms) - t ))
grep -q '"pc01","Unknown Host"' "$work/measure/Environment.ini" || fail "pc01 should not resolve"
echo "ok   a look-up takes ${lookup_ms} ms here"
[ "$lookup_ms" -ge 3000 ] || { fail "the name server answered at once"; exit 1; }

lab_xvfb "$work"
pids+=($xvfb)
export DISPLAY=$xdisplay

export XDG_RUNTIME_DIR=$work/runtime
unset QT_QPA_PLATFORM
cd "$work/run"
table .
lab_settings . 2,0,1,1,1,0,1,128
log=LOG/$(date +%Y%m%d).log

before=$(queries)
start=$(now_ms)
"$program" 2>"$work/stderr" &
pid=$!
pids+=($pid)
# The look-up begins with the first query; it ends lookup_ms after that.
for _ in $(seq 1000); do
    [ "$(queries)" -gt "$before" ] && break
    sleep 0.02
done
began=$(now_ms)
[ "$(queries)" -gt "$before" ] || fail "the program sent no query"
deadline=$((began + lookup_ms))

left() { echo $(( (deadline - $(now_ms)) / 1000 + 1 )); }
view=$(timeout "$(left)" xdotool search --sync --onlyvisible --name '^Quorvel$' | head -1 || true)
if [ -n "$view" ]; then
    echo "ok   view shown after $(( $(now_ms) - start )) ms"
else
    fail "no view; windows: $(for w in $(xdotool search --name . 2>/dev/null); do
        printf '%s ' "$(xdotool getwindowname "$w" 2>/dev/null)"; done)"
fi
# No window manager: the test gives the view the focus itself. The keys: Tab from
# ネット環境設定 to 監視間隔設定, Space presses it.
for _ in $(seq 50); do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$view" ] && break
    xdotool windowfocus "$view" 2>/dev/null || true
    sleep 0.1
done
xdotool key --clearmodifiers Tab space
dialog=$(timeout "$(left)" xdotool search --sync --onlyvisible --name '^監視時間設定$' | head -1 || true)
[ -n "$dialog" ] && echo "ok   key press answered after $(( $(now_ms) - start )) ms" ||
    fail "the key press got no interval dialog"
passes() { cat "$log" 2>/dev/null | grep -c 'ループバック'; }
while [ "$(passes)" -lt 2 ] && [ "$(now_ms)" -lt "$deadline" ]; do sleep 0.05; done
passes=$(passes)
[ "$passes" -ge 2 ] && echo "ok   ${passes} passes over the fixed addresses after $(( $(now_ms) - start )) ms" ||
    fail "the fixed addresses were not probed at the interval"
grep -q 'pc01' "$log" 2>/dev/null && ! grep -q '"pc01","127' Environment.ini ||
    fail "pc01 should be logged with the address in force"
[ "$(now_ms)" -lt "$deadline" ] || fail "the checks above ended only after the look-up would have"

rm Environment.ini Quorvel.ini
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
took=$(( $(now_ms) - start ))
[ "$status" -eq 0 ] && echo "ok   SIGTERM: status 0 after ${took} ms" || fail "SIGTERM status $status"
[ "$(now_ms)" -lt "$deadline" ] || fail "the program ended only after the look-up would have"
[ -f Environment.ini ] && [ -f Quorvel.ini ] && echo "ok   both files written" ||
    fail "files not written on SIGTERM"
grep -q $'^2,0,1,1,1,0,1,128\r$' Quorvel.ini || fail "settings written wrongly"
[ "$fails" -eq 0 ] || cat "$work/stderr"
[ "$fails" -eq 0 ]
