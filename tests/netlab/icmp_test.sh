#!/usr/bin/env bash
# Real ICMP through the prober, inside a private network namespace built by lab.sh.
# Usage: icmp_test.sh NETPROBE RAWPING_HELPER
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
probe_src=$1
helper_src=$2
source "$here/lab.sh"
lab_enter "-m -n" "real-network tests need root to create network namespaces" "$@"
set -e
lab_up
# The router counts the echo requests it forwards, and those with Don't Fragment set.
ip netns exec q_router nft -f - <<'NFT'
table ip wire {
    counter requests {}
    counter dont_fragment {}
    chain forwarded {
        type filter hook forward priority 0;
        icmp type echo-request counter name requests
        icmp type echo-request ip frag-off & 0x4000 != 0 counter name dont_fragment
    }
}
NFT
wire_count() { ip netns exec q_router nft list counter ip wire "$1" | sed -n 's/.*packets \([0-9]*\).*/\1/p'; }
# A copy the unprivileged user can run.
bin=$(mktemp -d)
chmod 755 "$bin"
cp "$probe_src" "$bin/netprobe"
# The raw route's helper beside it, where the prober looks for it.
cp "$helper_src" "$bin/quorvel-rawping"
chmod 755 "$bin/netprobe" "$bin/quorvel-rawping"
expect() { # expect NAME PATTERN OUTPUT
    if [[ "$3" == *"$2"* ]]; then echo "ok   $1: $3"; else fail "$1: wanted '$2', got '$3'"; fi
}
ms_of() { sed -n 's/.*ms=\([0-9]*\).*/\1/p' <<<"$1"; }
# Round-trip times: answered requests within (0, 200 ms), the silent one without (-1).
rtt_check() { # rtt_check NAME OUTPUT
    local rtts
    rtts=$(sed -n 's/.*rtt_us=\([-0-9,]*\).*/\1/p' <<<"$2")
    IFS=, read -r a b c <<<"$rtts"
    if [ "${a:-0}" -gt 0 ] && [ "$a" -lt 200000 ] && [ "${b:-0}" -eq -1 ] && [ "${c:-0}" -gt 0 ] && [ "$c" -lt 200000 ]; then
        echo "ok   $1: round-trip times $rtts µs"
    else
        fail "$1: round-trip times '$rtts'"
    fi
}

targets=(127.0.0.1 127.0.0.21 127.100.2.2)

# Root: ping_group_range of a fresh namespace is "1 0", so the raw route is used: the
# helper, or with --raw a raw socket in the tool itself.
out=$("$bin/netprobe" "${targets[@]}")
expect "helper: loopback answers, silent host and far host" "kind=helper verdicts=-1,0,-1" "$out"
rtt_check helper "$out"
out=$("$bin/netprobe" --raw "${targets[@]}")
expect "raw: loopback answers, silent host and far host" "kind=raw verdicts=-1,0,-1" "$out"
rtt_check raw "$out"
# A silent host is given up only when the 200 ms time-out has passed.
ms=$(ms_of "$out")
[ "$ms" -ge 190 ] || fail "raw: gave up on the silent host after ${ms} ms"
out=$("$bin/netprobe" --ttl 1 127.100.2.2)
expect "raw: TTL 1 to the far host is time exceeded" "verdicts=0 " "$out"

# Nobody without ping_group_range, and a helper without cap_net_raw: no ICMP at all.
out=$("${as_nobody[@]}" "$bin/netprobe" 127.0.0.1)
expect "unprivileged, not permitted" "kind=none verdicts=0 " "$out"
expect "unprivileged, told" "denied=yes" "$out"

# Nobody with the ping sockets opened for every group in this namespace.
sysctl -qw net.ipv4.ping_group_range="0 2147483647"
out=$("${as_nobody[@]}" "$bin/netprobe" "${targets[@]}")
expect "ping socket: loopback, silent host, far host" "kind=ping verdicts=-1,0,-1" "$out"
rtt_check "ping socket" "$out"
out=$("${as_nobody[@]}" "$bin/netprobe" --ttl 1 127.100.2.2)
expect "ping socket: TTL 1 is time exceeded" "verdicts=0 " "$out"

# Texts that are not addresses, and broadcast, send no echo request anywhere; one real address
# sends exactly one, so the counter does count.
before=$(lab_echo_requests)
out=$("$bin/netprobe" "DHCPにより割り当て" 255.255.255.255 127.100.1.255 "5E-1.2.3.4")
after=$(lab_echo_requests)
expect "no address, broadcast: verdict 0" "verdicts=0,0,0,0" "$out"
[ "$before" = "$after" ] || fail "echo requests sent: $before -> $after"
out=$("${as_nobody[@]}" "$bin/netprobe" 255.255.255.255)
after2=$(lab_echo_requests)
[ "$after" = "$after2" ] || fail "ping socket broadcast sent $((after2 - after)) echo requests"
"$bin/netprobe" 127.100.2.2 >/dev/null
after3=$(lab_echo_requests)
[ "$after3" = $((after2 + 1)) ] || fail "one probe counted as $((after3 - after2)) echo requests"

# Two programs probing the same hosts at the same moment keep their own verdicts.
"$bin/netprobe" --rounds 15 "${targets[@]}" >"$bin/a" &
"${as_nobody[@]}" "$bin/netprobe" --rounds 15 "${targets[@]}" >"$bin/b" &
"$bin/netprobe" --rounds 15 --ttl 1 127.100.2.2 127.0.0.1 >"$bin/c" &
wait
bad=$(cat "$bin/a" "$bin/b" | awk '!/verdicts=-1,0,-1 /' | wc -l)
bad=$((bad + $(awk '!/verdicts=0,-1 /' "$bin/c" | wc -l)))
[ "$bad" -eq 0 ] || { fail "concurrent probing changed $bad verdicts"; cat "$bin/a" "$bin/b" "$bin/c"; }
echo "concurrent rounds: $(cat "$bin/a" "$bin/b" "$bin/c" | wc -l)"

# Both socket kinds sent requests through the router above, none with Don't Fragment.
requests=$(wire_count requests)
df=$(wire_count dont_fragment)
if [ "$requests" -gt 0 ] && [ "$df" -eq 0 ]; then
    echo "ok   $requests requests forwarded, none with Don't Fragment"
else
    fail "$df of $requests forwarded requests carried Don't Fragment"
fi

rm -rf "$bin"
[ "$fails" -eq 0 ]
