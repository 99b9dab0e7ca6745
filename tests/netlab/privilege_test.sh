#!/usr/bin/env bash
# A copy of the program given cap_net_raw, started as an unprivileged user with Qt plugin
# variables naming a folder of that user's: the program takes its raw socket, gives up the
# capability and never loads the user's plugin. A copy without the privileged start shows
# first that the plugin really loads (holding the capability).
# Usage: privilege_test.sh PROGRAM UNGUARDED_COPY PLUGIN_FOLDER
set -uo pipefail
program=$1
unguarded=$2
plugins=$3
source "$(dirname "$0")/enter.sh" "-n" "the privilege test needs root for setcap and a private network namespace" "$@"
command -v setcap >/dev/null || { echo "SKIP: setcap is not installed (libcap2-bin)"; exit 77; }
set -e
ip link set lo up
# A fresh namespace lets nobody open ping sockets: the raw socket is what the run needs.
[ "$(sysctl -n net.ipv4.ping_group_range)" = "1	0" ] || sysctl -qw net.ipv4.ping_group_range="1 0"
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir -p "$work/bin" "$work/plugins/generic" "$work/out"
cp "$program" "$work/bin/quorvel"
cp "$unguarded" "$work/bin/quorvel-unguarded"
cp "$plugins"/generic/*.so "$work/plugins/generic/"
chmod -R a+rX "$work/bin" "$work/plugins"
chown 65534:65534 "$work/out"
if ! setcap cap_net_raw+ep "$work/bin/quorvel" 2>"$work/setcap.err" ||
   ! setcap cap_net_raw+ep "$work/bin/quorvel-unguarded" 2>>"$work/setcap.err"; then
    echo "SKIP: setcap cannot set the capability here ($(head -1 "$work/setcap.err")): the file system has no extended attributes"
    exit 77
fi
fails=0
fail() { echo "FAIL $*"; fails=$((fails + 1)); }

# run COPY: starts COPY as nobody in a fresh working folder and waits for its first logged pass.
run() {
    local copy=$1
    rm -rf "$work/run" "$work/out/marker"
    mkdir -p "$work/run/runtime"
    chmod 700 "$work/run/runtime"
    printf '%s\r\n' '"インターネット","127.0.0.9",0,0' '"ループバック","127.0.0.1",0,1' \
        '"pc01","127.0.0.2",0,2' '"未使用","Not Monitoring",0,2' '"未使用","Not Monitoring",0,3' \
        '"未使用","Not Monitoring",0,4' >"$work/run/Environment.ini"
    printf '2,0,1,1,1,1,1,128\r\n5055,4150,0,0\r\n3570,3660,0,0\r\n' >"$work/run/Quorvel.ini"
    chown -R 65534:65534 "$work/run"
    log=$work/run/LOG/$(date +%Y%m%d).log
    (cd "$work/run" && exec setpriv --reuid=65534 --regid=65534 --clear-groups env -i \
        PATH=/usr/bin:/bin HOME="$work/run" XDG_RUNTIME_DIR="$work/run/runtime" \
        QT_QPA_PLATFORM=offscreen QT_PLUGIN_PATH="$work/plugins" \
        QT_QPA_GENERIC_PLUGINS=quorvelmarker QUORVEL_MARKER_FILE="$work/out/marker" \
        "$copy" 2>"$work/stderr") &
    pid=$!
    for _ in $(seq 100); do
        grep -q "pc01" "$log" 2>/dev/null && break
        sleep 0.1
    done
}
stop() {
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
}
capeff() { awk '/^CapEff:/ {print $2}' "/proc/$1/status"; }
# Raw sockets the process holds: its socket inodes listed in /proc/net/raw.
raw_sockets() {
    local n=0 inode
    for inode in $(ls -l "/proc/$1/fd" 2>/dev/null | sed -n 's/.*socket:\[\([0-9]*\)\].*/\1/p'); do
        awk -v i="$inode" '$10 == i {found=1} END {exit !found}' /proc/net/raw && n=$((n + 1))
    done
    echo "$n"
}

run "$work/bin/quorvel-unguarded"
if grep -q "loaded CapEff:	0000000000002000" "$work/out/marker" 2>/dev/null; then
    echo "ok   without the privileged start the user's plugin loads, holding cap_net_raw"
else
    fail "the marker plugin did not load into the unguarded copy: $(cat "$work/out/marker" 2>/dev/null)"
    cat "$work/stderr"
fi
stop

run "$work/bin/quorvel"
grep -q "ループバック  127.0.0.1" "$log" 2>/dev/null || { fail "no pass logged"; cat "$work/stderr"; }
grep -q "警告" "$log" 2>/dev/null && fail "loopback was not reached through the raw socket"
caps=$(capeff "$pid")
raws=$(raw_sockets "$pid")
[ "$caps" = "0000000000000000" ] && echo "ok   capabilities after the raw socket is open: CapEff $caps" ||
    fail "the program still holds CapEff $caps"
[ "$raws" -eq 1 ] && echo "ok   one raw socket held for the run" || fail "$raws raw sockets held"
[ -e "$work/out/marker" ] && fail "the user's plugin was loaded: $(cat "$work/out/marker")" ||
    echo "ok   the user's plugin is never loaded"
stop

[ "$fails" -eq 0 ]
