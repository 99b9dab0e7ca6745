#!/usr/bin/env bash
# The real service inside "unshare -m -n", beside the real desktop program (offscreen):
# QtCore and QtNetwork only; exit statuses; the same log blocks as the desktop program over the same
# configuration; DHCP names looked up again each pass; SIGHUP with a good and a bad file (no
# write until a good one); the lock against a running desktop program; journal priorities;
# SIGTERM while the name server never answers. Both programs run as a normal user on a machine
# as stock Debian 12 leaves it: no ping sockets, the helper with the capability the package
# gives it.
# Usage: service_test.sh SERVICE DESKTOP_PROGRAM
set -uo pipefail
service=$1
desktop=$2
source "$(dirname "$0")/lab.sh"
lab_enter "-m -n" "the service test needs root for its private namespaces" "$@"
source "$(dirname "$0")/stock.sh"
lab_need nft
set -e
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    umount /etc/hosts /etc/resolv.conf 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
stock_machine "$work/bin" "$service" "$desktop"
service=$work/bin/$(basename "$service")
desktop=$work/bin/$(basename "$desktop")
chmod 755 "$work"
lab_name_service "$work" 127.0.0.53 "timeout:5 attempts:2" "127.0.0.1 localhost" "127.0.0.5 pc01"
# 127.0.0.21 is silent; the name server at 127.0.0.53 never answers.
lab_drop_echoes 127.0.0.21
lab_silent_name_server 127.0.0.53
set +e
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
queries() { lab_name_queries; }
mkdir -m 700 "$work/runtime"
chown "$stock_user:$stock_user" "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=offscreen
unset JOURNAL_STREAM
day=$(date +%Y%m%d)

# Environment.ini with pc01 by DHCP (point 2) and a silent router (point 4).
configure() {
    lab_environment "$1" "$2=dhcp" - ルーター=127.0.0.21
    lab_settings "$1" 2,0,1,0,1,0,1,128
    chown -R "$stock_user:$stock_user" "$1"
}
blocks() { grep -c -- '^-----' "$1/LOG/$day.log" 2>/dev/null || echo 0; }
wait_blocks() { # FOLDER COUNT: waits (at most 20 s) until the log holds COUNT blocks
    for _ in $(seq 200); do [ "$(blocks "$1")" -ge "$2" ] && return 0; sleep 0.1; done
    return 1
}
# The log with every date and time replaced, blocks from the first to the COUNTth.
unstamped() {
    awk -v n="$2" '/^-----/ {b++} b >= 1 && b <= n' "$1/LOG/$day.log" |
        sed -E 's#[0-9]{4}/[0-9]{2}/[0-9]{2}( [0-9]{1,2}:[0-9]{2}:[0-9]{2})?#STAMP#g'
}

# QtCore, and QtNetwork for the metrics endpoint: no desktop library.
libs=$(ldd "$service")
grep -q libQt6Core <<<"$libs" && ! grep -qE 'libQt6(Gui|Widgets|DBus)|libX|libGL' <<<"$libs" &&
    ok "QtCore and QtNetwork only" || fail "links more than QtCore and QtNetwork: $libs"

# Exit statuses, and nothing written when a file is missing or bad.
"${as_user[@]}" "$service" --help | grep -q -- '--metrics ADDR:PORT' && ok "--help" || fail "--help"
[ "$("${as_user[@]}" "$service" --version)" = "quorvel-service $("$desktop" --version | grep -o '[0-9][0-9.]*' | head -1)" ] &&
    ok "--version" || fail "--version: $("$service" --version)"
"${as_user[@]}" "$service" --bogus 2>"$work/err"; [ $? -eq 2 ] && ok "unknown option: 2" || fail "unknown option status"
"${as_user[@]}" "$service" --folder "$work/none" 2>"$work/err"; [ $? -eq 3 ] && ok "no folder: 3" || fail "no folder status"
env -u HOME -u XDG_DATA_HOME "${as_user[@]}" "$service" 2>"$work/err"; [ $? -eq 3 ] && ok "no HOME: 3" || fail "no HOME status"
configure "$work/bad" pc01
lab_crlf "$work/bad/Quorvel.ini" 2,0,1,0
# (The lock file comes and goes; the folder's own time stamp may change with it.)
listing() { (cd "$1" && ls -A --full-time -l | grep -v '^total' && md5sum *); }
before=$(listing "$work/bad")
: >"$work/journal"
JOURNAL_STREAM=$(stat -c %d:%i "$work/journal") "${as_user[@]}" "$service" --folder "$work/bad" 2>>"$work/journal"
status=$?
[ "$status" -eq 1 ] && ok "bad Quorvel.ini: 1" || fail "bad file status $status"
grep -q "^<3>.*$work/bad/Quorvel.ini.*1行目" "$work/journal" && ok "told with file, line and priority" ||
    fail "bad file message: $(cat "$work/journal")"
[ "$(listing "$work/bad")" = "$before" ] && ok "nothing written" ||
    fail "a bad file run wrote into the folder"
rm "$work/bad/Environment.ini"
lab_settings "$work/bad" 2,0,1,0,1,0,1,128
"${as_user[@]}" "$service" --folder "$work/bad" 2>"$work/err"
[ $? -eq 1 ] && grep -q "Environment.ini" "$work/err" && ok "no Environment.ini: 1, named" ||
    fail "missing Environment.ini: $(cat "$work/err")"

# The same configuration in two folders: the desktop program in one, the service in the other.
configure "$work/desk" pc01
configure "$work/svc" pc01
# The desktop program serves metrics too when Options.ini names an address.
lab_crlf "$work/desk/Options.ini" "[Metrics]" "Listen=127.0.0.1:9872"
(cd "$work/desk" && exec "${as_user[@]}" "$desktop") 2>"$work/desk.err" &
desk_pid=$!
pids+=($desk_pid)
"${as_user[@]}" "$service" --folder "$work/svc" --metrics 127.0.0.1:9871 2>"$work/svc.err" &
svc_pid=$!
pids+=($svc_pid)
wait_blocks "$work/desk" 3 && wait_blocks "$work/svc" 3 || fail "no passes logged"
if [ "$(unstamped "$work/desk" 3)" = "$(unstamped "$work/svc" 3)" ]; then
    ok "three log blocks byte for byte as the desktop program's"
else
    fail "log blocks differ:"; diff <(unstamped "$work/desk" 3) <(unstamped "$work/svc" 3)
fi
grep -q '127.0.0.5' "$work/svc/Environment.ini" && ok "pc01 looked up and saved" || fail "pc01 not saved"
series() { curl -s --max-time 5 "http://127.0.0.1:$1/metrics" | grep -E '^quorvel_point_(up|info)' | sort; }
if command -v curl >/dev/null; then
    [ -n "$(series 9871)" ] && [ "$(series 9871)" = "$(series 9872)" ] &&
        ok "the desktop program's metrics match the service's" ||
        fail "metrics differ: $(series 9871) / $(series 9872)"
    grep -q '^quorvel_point_up{point="4",role="router"} 0' <(series 9871) || fail "silent router not 0"
fi

# The lock: a service for the desktop program's folder is refused.
"${as_user[@]}" "$service" --folder "$work/desk" 2>"$work/err"
status=$?
[ "$status" -eq 4 ] && grep -q "$desk_pid" "$work/err" && ok "folder held by the desktop program: 4, holder named" ||
    fail "lock: status $status, $(cat "$work/err")"
kill -0 "$desk_pid" && kill -0 "$svc_pid" || fail "a program ended"

# DHCP: a new address is looked up before the next pass.
printf '127.0.0.1 localhost\n127.0.0.6 pc01\n' >"$work/hosts"
n=$(blocks "$work/svc")
wait_blocks "$work/svc" $((n + 2))
tail -5 "$work/svc/LOG/$day.log" | grep -q 'pc01 *127.0.0.6' && grep -q '"pc01","127.0.0.6"' "$work/svc/Environment.ini" &&
    ok "pc01 looked up again: 127.0.0.6 probed and saved" || fail "new DHCP address not used"

# SIGHUP with a bad Quorvel.ini: told, the old settings stay, no point-table write.
lab_crlf "$work/svc/Quorvel.ini" 9,0,1
kill -HUP "$svc_pid"
printf '127.0.0.1 localhost\n127.0.0.7 pc01\n' >"$work/hosts"
n=$(blocks "$work/svc")
wait_blocks "$work/svc" $((n + 2))
grep -q "Quorvel.ini.*1行目" "$work/svc.err" && ok "bad re-read told" || fail "bad re-read not told: $(cat "$work/svc.err")"
grep -q '"pc01","127.0.0.6"' "$work/svc/Environment.ini" && ok "no point-table write after a failed re-read" ||
    fail "point table written after a failed re-read"
tail -5 "$work/svc/LOG/$day.log" | grep -q 'pc01 *127.0.0.7' && ok "monitoring goes on with the old settings" ||
    fail "monitoring stopped after a failed re-read"
# Mended, with another interval: told, and writes come back.
lab_settings "$work/svc" 3,0,1,0,1,0,1,128
kill -HUP "$svc_pid"
n=$(blocks "$work/svc")
wait_blocks "$work/svc" $((n + 1))
grep -q "監視間隔 2 秒 → 3 秒" "$work/svc.err" && ok "good re-read tells the change" ||
    fail "good re-read: $(cat "$work/svc.err")"
grep -q '"pc01","127.0.0.7"' "$work/svc/Environment.ini" && ok "writes again after a good re-read" ||
    fail "no write after a good re-read"
kill -0 "$svc_pid" || fail "service ended"
kill -TERM "$svc_pid"; wait "$svc_pid"; status=$?
[ "$status" -eq 0 ] && ok "SIGTERM: 0" || fail "SIGTERM status $status"
[ "$(ls -A "$work/svc" | sort | tr '\n' ' ')" = "Environment.ini LOG Quorvel.ini " ] ||
    fail "left behind: $(ls -A "$work/svc")"
kill -TERM "$desk_pid"; wait "$desk_pid"

# SIGTERM while the name server never answers: pc99 is in no hosts file.
configure "$work/dead" pc99
t0=$(now_ms)
before=$(queries)
"${as_user[@]}" "$service" --folder "$work/dead" 2>"$work/dead.err" &
dead_pid=$!
pids+=($dead_pid)
for _ in $(seq 100); do [ "$(queries)" -gt "$before" ] && break; sleep 0.05; done
[ "$(queries)" -gt "$before" ] || fail "no query reached the name server"
sleep 1
wait_blocks "$work/dead" 1 && ok "a pass ran while the look-up waits" || fail "no pass while the look-up waits"
t1=$(now_ms)
kill -TERM "$dead_pid"
wait "$dead_pid"; status=$?
t2=$(now_ms)
# glibc waits 5 s per try, two tries: the look-up would end 10 s after it began.
[ "$status" -eq 0 ] && [ $((t2 - t1)) -lt 2000 ] && [ $((t2 - t0)) -lt 9000 ] &&
    ok "SIGTERM ended the run $((t2 - t1)) ms later, $((t2 - t0)) ms after start" ||
    fail "SIGTERM during the look-up: status $status after $((t2 - t1)) ms"
[ "$fails" -eq 0 ]
