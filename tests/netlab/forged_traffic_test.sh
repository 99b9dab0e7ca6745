#!/usr/bin/env bash
# Hostile traffic against the real prober, inside the private lab network of lab.sh:
# forged checksums, foreign data, errors naming another destination, and floods.
# Every row counts wrong verdicts, which must be 0.
# Usage: forged_traffic_test.sh NETPROBE NETPEER
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
probe_src=$1
peer_src=$2
source "$here/lab.sh"
lab_enter "-m -n" "real-network tests need root to create network namespaces" "$@"
set -e
lab_up
bin=$(mktemp -d)
chmod 755 "$bin"
cp "$probe_src" "$bin/netprobe"
cp "$peer_src" "$bin/netpeer"
chmod 755 "$bin/netprobe" "$bin/netpeer"
peers=()
trap 'for p in "${peers[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$bin"' EXIT
sysctl -qw net.ipv4.ping_group_range="0 2147483647"
in_far=(ip netns exec q_far)
# rows NAME WANTED FILE: every line of FILE must carry verdicts=WANTED.
rows() {
    local total wrong
    total=$(grep -c verdicts= "$3" || true)
    wrong=$(grep -v -c "verdicts=$2 " "$3" || true)
    if [ "$total" -gt 0 ] && [ "$wrong" -eq 0 ]; then
        echo "ok   $1: $total rounds, 0 wrong"
    else
        fail "$1: $wrong of $total rounds wrong, wanted verdicts=$2"; sed 's/^/     /' "$3"
    fi
}
# Loopback answers, 127.0.0.21 is silent, the far host is the one under test.
targets=(127.0.0.1 127.0.0.21 127.100.2.2)

# The far host's own answers off; netpeer answers in its place.
"${in_far[@]}" sysctl -qw net.ipv4.icmp_echo_ignore_all=1
for mode in bad-checksum:-1,0,0 foreign-data:-1,0,0 error-first:-1,0,-1; do
    name=${mode%%:*}; wanted=${mode#*:}
    "${in_far[@]}" "$bin/netpeer" answer "$name" 6 &
    peer=$!
    sleep 0.3
    "$bin/netprobe" --raw --rounds 8 "${targets[@]}" >"$bin/raw"
    "${as_nobody[@]}" "$bin/netprobe" --ping --rounds 8 "${targets[@]}" >"$bin/ping"
    kill "$peer" 2>/dev/null || true
    wait "$peer" 2>/dev/null || true
    rows "raw socket, $name" "$wanted" "$bin/raw"
    rows "ping socket, $name" "$wanted" "$bin/ping"
done
"${in_far[@]}" sysctl -qw net.ipv4.icmp_echo_ignore_all=0

# flood NAME SECONDS [IDENTIFIER FIRST COUNT]: four floods of echo replies from the far host.
start_flood() {
    peers=()
    for _ in 1 2 3 4; do
        "${in_far[@]}" "$bin/netpeer" flood "$@" >>"$bin/flood" &
        peers+=($!)
    done
    sleep 0.3
}
stop_flood() {
    for p in "${peers[@]}"; do wait "$p" 2>/dev/null || true; done
    peers=()
}

# Echo replies with any identifier: the kernel keeps them off the raw socket.
: >"$bin/flood"
start_flood 5 127.100.1.1
"$bin/netprobe" --raw --rounds 8 "${targets[@]}" >"$bin/raw"
"${as_nobody[@]}" "$bin/netprobe" --ping --rounds 8 "${targets[@]}" >"$bin/ping"
stop_flood
rows "raw socket under a flood" "-1,0,-1" "$bin/raw"
rows "ping socket under a flood" "-1,0,-1" "$bin/ping"
echo "     $(awk -F'pps=' '{s+=$2} END {print "flood rate: " s " packets/s"}' "$bin/flood")"

# Replies that carry our identifier and this run's sequences (foreign data): each one
# reaches the prober, which still ends every pass at its time-out while the flood goes on.
: >"$bin/flood"
start_flood 8 127.100.1.1 4660 1000 40
"$bin/netprobe" --raw --ids 4660 1000 --rounds 10 "${targets[@]}" >"$bin/raw"
flooding=0
for p in "${peers[@]}"; do kill -0 "$p" 2>/dev/null && flooding=$((flooding + 1)); done
stop_flood
[ "$flooding" -gt 0 ] && echo "ok   aimed flood: all rounds ended while it went on" ||
    fail "aimed flood: the rounds ended only with the flood"
rows "raw socket under an aimed flood" "-1,0,-1" "$bin/raw"
echo "     $(awk -F'pps=' '{s+=$2} END {print "flood rate: " s " packets/s"}' "$bin/flood")"

[ "$fails" -eq 0 ]
