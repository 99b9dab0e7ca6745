# Sourced inside "unshare -m -n": builds a private test network on 127.0.0.0/8 only.
#   this namespace (the prober): lo with 127.0.0.0/24 local, veth p0 127.100.1.1
#   q_router: 127.100.1.2 <-> 127.100.2.1, forwarding, answers time exceeded at once
#   q_far:    127.100.2.2, reached through q_router
# 127.0.0.21 is silent: an input rule drops the echo requests sent to it.
# Nothing is connected to the machine's own network namespace.
set -euo pipefail

lab_up() {
    mount --make-rprivate /
    mkdir -p /run/netns
    mount -t tmpfs lab-netns /run/netns
    ip link set lo up
    # Only 127.0.0.0/24 answers locally, so the far host really is far.
    ip route del local 127.0.0.0/8 dev lo table local
    ip route add local 127.0.0.0/24 dev lo table local
    nft -f - <<'NFT'
table ip lab {
    counter echo_requests {}
    chain in { type filter hook input priority 0; ip daddr 127.0.0.21 icmp type echo-request drop; }
    chain out { type filter hook output priority 0; icmp type echo-request counter name echo_requests; }
}
NFT
    ip netns add q_router
    ip netns add q_far
    # No IPv6 on the lab links: its router solicitations would count as traffic.
    for ns in "" q_router q_far; do
        for c in all default; do
            if [ -n "$ns" ]; then ip netns exec "$ns" sysctl -qw "net.ipv6.conf.$c.disable_ipv6=1"
            else sysctl -qw "net.ipv6.conf.$c.disable_ipv6=1"; fi
        done
    done
    ip link add p0 type veth peer name r0 netns q_router
    ip -n q_router link add r1 type veth peer name f0 netns q_far
    for entry in ":all" ":default" ":p0" "q_router:all" "q_router:default" "q_router:r0" \
                "q_router:r1" "q_far:all" "q_far:default" "q_far:f0"; do
        ns=${entry%%:*}; ifc=${entry#*:}
        if [ -n "$ns" ]; then
            ip netns exec "$ns" sysctl -qw "net.ipv4.conf.$ifc.route_localnet=1"
        else
            sysctl -qw "net.ipv4.conf.$ifc.route_localnet=1"
        fi
    done
    ip addr add 127.100.1.1/24 dev p0
    ip link set p0 up
    ip -n q_router link set lo up
    ip -n q_router route del local 127.0.0.0/8 dev lo table local
    ip -n q_router addr add 127.100.1.2/24 dev r0
    ip -n q_router addr add 127.100.2.1/24 dev r1
    ip -n q_router link set r0 up
    ip -n q_router link set r1 up
    ip netns exec q_router sysctl -qw net.ipv4.ip_forward=1
    ip netns exec q_router sysctl -qw net.ipv4.icmp_ratelimit=0
    ip -n q_far link set lo up
    ip -n q_far route del local 127.0.0.0/8 dev lo table local
    ip -n q_far addr add 127.100.2.2/24 dev f0
    ip -n q_far link set f0 up
    ip -n q_far route add default via 127.100.2.1 src 127.100.2.2
    ip route add 127.100.2.0/24 via 127.100.1.2 src 127.100.1.1
}

# The echo requests this namespace has sent, to any address: IP packets alone, so neither the
# links' ARP and neighbour probes nor anything else that comes at its own times counts.
lab_echo_requests() {
    nft list counter ip lab echo_requests | sed -n 's/.*packets \([0-9]*\).*/\1/p'
}
