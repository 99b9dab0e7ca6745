#!/usr/bin/env bash
# Privilege separation, in a private network namespace where nobody may open ping sockets:
# only the helper quorvel-rawping is given cap_net_raw. Run as an unprivileged user with
# -platformpluginpath and Qt plugin variables naming a folder of that user's, the program
# reaches its points through the helper, holds no raw socket and no capability, and the
# user's marker plugin, which does load into it, finds no raw socket. A copy of the program
# given cap_net_raw anyway refuses Qt's plugin options and gives the capability up; the
# helper serves only its parent's own echo requests. A copy without the privileged start
# shows first that the plugin really loads (holding the capability).
# Usage: privilege_test.sh PROGRAM UNGUARDED_COPY PLUGIN_FOLDER HELPER RAWPINGTALK
set -uo pipefail
program=$1
unguarded=$2
plugins=$3
helper=$4
talk=$5
source "$(dirname "$0")/lab.sh"
lab_enter "-n" "the privilege test needs root for setcap and a private network namespace" "$@"
command -v setcap >/dev/null || { echo "SKIP: setcap is not installed (libcap2-bin)"; exit 77; }
set -e
# A fresh namespace lets nobody open ping sockets: the raw route is what the run needs.
[ "$(sysctl -n net.ipv4.ping_group_range)" = "1	0" ] || sysctl -qw net.ipv4.ping_group_range="1 0"
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir -p "$work/bin" "$work/plugins/generic" "$work/out"
cp "$program" "$work/bin/quorvel"
cp "$program" "$work/bin/quorvel-capped"
cp "$unguarded" "$work/bin/quorvel-unguarded"
cp "$helper" "$work/bin/quorvel-rawping"
cp "$talk" "$work/bin/rawpingtalk"
cp "$plugins"/generic/*.so "$work/plugins/generic/"
chmod -R a+rX "$work/bin" "$work/plugins"
chown 65534:65534 "$work/out"
if ! setcap cap_net_raw+ep "$work/bin/quorvel-rawping" 2>"$work/setcap.err" ||
   ! setcap cap_net_raw+ep "$work/bin/quorvel-capped" 2>>"$work/setcap.err" ||
   ! setcap cap_net_raw+ep "$work/bin/quorvel-unguarded" 2>>"$work/setcap.err"; then
    echo "SKIP: setcap cannot set the capability here ($(head -1 "$work/setcap.err")): the file system has no extended attributes"
    exit 77
fi

# start COPY ARGS...: starts COPY as nobody in a fresh working folder, with the plugin
# variables naming the user's folder, and waits for its first logged pass.
start() {
    local copy=$1
    shift
    rm -rf "$work/run" "$work/out/marker"
    mkdir -p "$work/run/runtime"
    chmod 700 "$work/run/runtime"
    lab_environment "$work/run" pc01=127.0.0.2
    lab_settings "$work/run"
    chown -R 65534:65534 "$work/run"
    log=$work/run/LOG/$(date +%Y%m%d).log
    (cd "$work/run" && exec "${as_nobody[@]}" env -i \
        PATH=/usr/bin:/bin HOME="$work/run" XDG_RUNTIME_DIR="$work/run/runtime" \
        QT_QPA_PLATFORM=offscreen QT_PLUGIN_PATH="$work/plugins" \
        QT_QPA_GENERIC_PLUGINS=quorvelmarker QUORVEL_MARKER_FILE="$work/out/marker" \
        "$copy" "$@" 2>"$work/stderr") &
    pid=$!
    lab_wait_for "$pid" "$log" pc01 || true
}
stop() {
    lab_stop "$pid"
    pid=
}
capeff() { lab_caps "$1" Eff; }
plugin_options=(-platformpluginpath "$work/plugins" -plugin quorvelmarker)

start "$work/bin/quorvel-unguarded"
if grep -q "loaded raw sockets: 0 CapEff:	0000000000002000" "$work/out/marker" 2>/dev/null; then
    echo "ok   without the privileged start the user's plugin loads, holding cap_net_raw"
else
    fail "the marker plugin did not load into the unguarded copy: $(cat "$work/out/marker" 2>/dev/null)"
    cat "$work/stderr"
fi
stop

# The program itself has no capability; only the helper has.
[ -z "$(getcap "$work/bin/quorvel")" ] && getcap "$work/bin/quorvel-rawping" | grep -q cap_net_raw ||
    fail "set-up: $(getcap "$work/bin/quorvel" "$work/bin/quorvel-rawping")"
start "$work/bin/quorvel" "${plugin_options[@]}"
grep -q "ループバック  127.0.0.1" "$log" 2>/dev/null || { fail "no pass logged"; cat "$work/stderr"; }
grep -q "接続が確認できませんでした" "$log" 2>/dev/null && fail "a point on lo was not reached through the helper"
[ "$(capeff "$pid")" = "0000000000000000" ] && [ "$(lab_raw_sockets "$pid")" -eq 0 ] &&
    echo "ok   the program holds no capability and no raw socket" ||
    fail "the program holds CapEff $(capeff "$pid") and $(lab_raw_sockets "$pid") raw sockets"
helpers=$(lab_children "$pid")
for h in $helpers; do
    [ "$(readlink "/proc/$h/exe")" = "$work/bin/quorvel-rawping" ] || continue
    [ "$(capeff "$h")" = "0000000000000000" ] && [ "$(lab_raw_sockets "$h")" -eq 1 ] &&
        echo "ok   its helper $h holds the one raw socket, without capabilities once it is open" ||
        fail "the helper holds CapEff $(capeff "$h") and $(lab_raw_sockets "$h") raw sockets"
done
[ -n "$helpers" ] || fail "no helper was started"
if grep -q "loaded raw sockets: 0 CapEff:	0000000000000000" "$work/out/marker" 2>/dev/null; then
    echo "ok   the user's plugin, loaded, finds no raw socket and no capability"
else
    fail "marker: $(cat "$work/out/marker" 2>/dev/null || echo not loaded)"
fi
stop

# A copy given cap_net_raw anyway: Qt's plugin options refused before Qt starts ...
set +e
start "$work/bin/quorvel-capped" "${plugin_options[@]}"
wait "$pid"; status=$?
pid=
set -e
[ "$status" -eq 2 ] && grep -q "受け付けません" "$work/stderr" &&
    echo "ok   with a capability the plugin options are refused: $(head -1 "$work/stderr")" ||
    fail "capped copy with plugin options: status $status, $(cat "$work/stderr")"
[ -e "$work/out/marker" ] && fail "the plugin loaded into the capped copy: $(cat "$work/out/marker")"
# ... and without them it runs with nothing left of the capability, and loads no plugin.
start "$work/bin/quorvel-capped"
grep -q "ループバック  127.0.0.1" "$log" 2>/dev/null || { fail "capped copy: no pass logged"; cat "$work/stderr"; }
[ "$(capeff "$pid")" = "0000000000000000" ] && [ "$(lab_raw_sockets "$pid")" -eq 0 ] &&
    echo "ok   the capped copy gives the capability up and opens no raw socket" ||
    fail "the capped copy holds CapEff $(capeff "$pid") and $(lab_raw_sockets "$pid") raw sockets"
[ -e "$work/out/marker" ] && fail "the plugin loaded into the capped copy: $(cat "$work/out/marker")"
stop

# The helper serves its parent's own requests and nothing else; refused ones never leave.
count_requests() { nft list chain ip rawping out 2>/dev/null | sed -n 's/.*packets \([0-9]*\).*/\1/p'; }
have_nft=
if command -v nft >/dev/null && nft add table ip rawping 2>/dev/null; then
    nft add chain ip rawping out '{ type filter hook output priority 0; }'
    nft add rule ip rawping out icmp type echo-request counter
    have_nft=1
fi
talk_case() { # talk_case MODE EXPECTED SENT
    local before after out
    before=$(count_requests)
    out=$("${as_nobody[@]}" "$work/bin/rawpingtalk" "$work/bin/quorvel-rawping" "$1" 127.0.0.1 2>"$work/talk.err" || true)
    after=$(count_requests)
    [ "$out" = "$2" ] && echo "ok   helper, $1 request: $out" || fail "helper, $1 request: '$out', wanted '$2'"
    if [ -n "$have_nft" ] && [ "$((after - before))" -ne "$3" ]; then
        fail "helper, $1 request: $((after - before)) echo requests sent, wanted $3"
    fi
}
talk_case own answered 1
talk_case broadcast refused 0
talk_case payload refused 0
talk_case orphan ended 0
talk_case late-orphan ended 0
talk_case identifier refused 0
talk_case sequence refused 1
talk_case ttl0 refused 0
talk_case ttlmix "refused refused" 0
# As fast as it answers, a caller gets the burst and then refusals: a dozen requests, give or
# take the few that the allowance regains while they are answered, never the forty asked.
before=$(count_requests)
out=$("${as_nobody[@]}" "$work/bin/rawpingtalk" "$work/bin/quorvel-rawping" flood 127.0.0.1 2>"$work/talk.err" || true)
after=$(count_requests)
n=${out%% then refused}
if [[ "$out" == *" then refused" && "$n" =~ ^[0-9]+$ && "$n" -ge 12 && "$n" -le 20 ]]; then
    echo "ok   helper, a flood of requests: $out"
else
    fail "helper, a flood of requests: '$out'"
fi
if [ -n "$have_nft" ] && [[ "$n" =~ ^[0-9]+$ ]] && [ "$((after - before))" -ne "$n" ]; then
    fail "helper, a flood: $((after - before)) echo requests sent, $n answered as sent"
fi
[ -n "$have_nft" ] || echo "note: nft missing, requests on the wire not counted"
[ "$fails" -eq 0 ]
