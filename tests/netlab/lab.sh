# The test scripts' shared part: their checks, the namespaces they run in, the files they give
# the programs, starting and stopping them, and what they read of a process. Sourced by the
# scripts of tests/; it sets no shell option and, until a function is called, changes nothing.
#
# lab_up builds a private test network on 127.0.0.0/8 only (inside "unshare -m -n"):
#   this namespace (the prober): lo with 127.0.0.0/24 local, veth p0 127.100.1.1
#   q_router: 127.100.1.2 <-> 127.100.2.1, forwarding, answers time exceeded at once
#   q_far:    127.100.2.2, reached through q_router
# 127.0.0.21 is silent: an input rule drops the echo requests sent to it.
# Nothing is connected to the machine's own network namespace.

lab_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# ---- Checks

fails=0
# fail TEXT: a check that failed, told; the script ends with [ "$fails" -eq 0 ].
fail() { echo "FAIL $*"; fails=$((fails + 1)); }
ok() { echo "ok   $*"; }
as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)

# lab_need COMMAND...: skips the test (77) where one of these is not installed.
lab_need() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
    done
}

# lab_work: work, a scratch folder of the test's, and pids, the processes it starts in the
# background (it appends them); at the end they are ended and waited for, and work removed.
lab_work() {
    work=$(mktemp -d)
    pids=()
    trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
}

# ---- Namespaces

# lab_enter FLAGS WHY "$@": runs the script again inside new namespaces of the kinds FLAGS
# names (enter.sh: skipped without root); inside, the mounts are made private where FLAGS has
# -m, and the loopback is brought up where it has -n.
lab_enter() {
    source "$lab_dir/enter.sh" "$@" || exit 1
    case " $1 " in *" -m "*) mount --make-rprivate / ;; esac
    case " $1 " in *" -n "*) ip link set lo up ;; esac
}

# lab_name_service DIR NAMESERVER OPTIONS [HOSTS_LINE...]: DIR/hosts with the lines given and
# DIR/resolv.conf naming NAMESERVER with OPTIONS, mounted over /etc's (in the test's own mount
# namespace). Writing DIR/hosts later changes the names at once.
lab_name_service() {
    local dir=$1 server=$2 options=$3
    shift 3
    printf '%s\n' "$@" >"$dir/hosts"
    printf 'nameserver %s\noptions %s\n' "$server" "$options" >"$dir/resolv.conf"
    mount --bind "$dir/hosts" /etc/hosts
    mount --bind "$dir/resolv.conf" /etc/resolv.conf
}

# lab_silent_name_server ADDRESS: a name server that never answers: nftables drops every DNS
# query to ADDRESS, counted for lab_name_queries.
lab_silent_name_server() {
    nft -f - <<NFT
table ip lab_dns {
    chain in { type filter hook input priority 0; ip daddr $1 udp dport 53 counter drop; ip daddr $1 tcp dport 53 counter drop; }
}
NFT
}
# The DNS queries lab_silent_name_server has dropped so far.
lab_name_queries() {
    nft list table ip lab_dns | grep -o 'packets [0-9]*' | awk '{s += $2} END {print s + 0}'
}

# lab_drop_echoes ADDRESS...: the echo requests to these addresses are dropped (they fall
# silent) until lab_pass_echoes.
lab_drop_echoes() {
    local address
    nft add table ip lab_drop
    nft add chain ip lab_drop in '{ type filter hook input priority 0; }'
    for address in "$@"; do
        nft add rule ip lab_drop in ip daddr "$address" icmp type echo-request drop
    done
}
lab_pass_echoes() { nft delete table ip lab_drop; }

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

# ---- Files

# lab_crlf FILE LINE...: FILE with these lines, each ended by CR LF as the programs write them.
lab_crlf() {
    local file=$1
    shift
    printf '%s\r\n' "$@" >"$file"
}

# lab_environment DIR [POINT...]: DIR/Environment.ini, the six rows of the point table: the
# Internet host 127.0.0.9 and the loopback 127.0.0.1, then terminal 1, terminal 2, the router
# and the printer as given, each NAME=ADDRESS ("dhcp" for an address looked up by the name,
# "dhcp:TEXT" for such a point whose address is stored as TEXT), or - for a row not in use.
lab_environment() {
    local dir=$1 roles=(2 2 3 4) rows=() k point name address dhcp
    shift
    rows=('"インターネット","127.0.0.9",0,0' '"ループバック","127.0.0.1",0,1')
    for k in 0 1 2 3; do
        point=${1:--}
        [ $# -eq 0 ] || shift
        if [ "$point" = - ]; then
            rows+=("\"未使用\",\"Not Monitoring\",0,${roles[k]}")
            continue
        fi
        name=${point%=*} address=${point##*=} dhcp=0
        case $address in
        dhcp) address=DHCPにより割り当て dhcp=1 ;;
        dhcp:*) address=${address#dhcp:} dhcp=1 ;;
        esac
        rows+=("\"$name\",\"$address\",$dhcp,${roles[k]}")
    done
    mkdir -p "$dir"
    lab_crlf "$dir/Environment.ini" "${rows[@]}"
}

# lab_settings DIR [FIRST_LINE]: DIR/Quorvel.ini with this first line (interval and the other
# settings; "2,0,1,1,1,1,1,128" when none is given) and the stored window places.
lab_settings() {
    mkdir -p "$1"
    lab_crlf "$1/Quorvel.ini" "${2:-2,0,1,1,1,1,1,128}" 5055,4150,0,0 3570,3660,0,0
}

# ---- Starting and stopping

# lab_wait_for PID FILE PATTERN [TENTHS]: waits until FILE holds PATTERN (0), PID has ended
# (1), or TENTHS tenths of a second (100 unless given) have passed (1).
lab_wait_for() {
    local _
    for _ in $(seq "${4:-100}"); do
        grep -q -- "$3" "$2" 2>/dev/null && return 0
        kill -0 "$1" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# lab_gone PID [TENTHS]: waits until PID has ended (0), at most TENTHS tenths of a second (50
# unless given; then 1).
lab_gone() {
    local _
    for _ in $(seq "${2:-50}"); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
    ! kill -0 "$1" 2>/dev/null
}

# lab_stop PID: SIGTERM, and waits for it to end, whatever its status.
lab_stop() {
    kill -TERM "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# lab_xvfb DIR: an X server of its own (no TCP); sets xvfb to its process and xdisplay to its
# display (":N") once it has one, DIR/display holding the number.
lab_xvfb() {
    local _
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$1/display" 2>/dev/null &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.05; done
    xdisplay=:$(cat "$1/display")
}

# lab_prometheus DIR LOG_LEVEL [RULES]: Debian's Prometheus on 127.0.0.1:9090 scraping the
# metrics on 127.0.0.1:9871 every second (rules evaluated every second: a copy of RULES in
# DIR), data in DIR, its errors in DIR.err; its process appended to pids.
lab_prometheus() {
    local dir=$1 level=$2 rules=${3:-}
    mkdir -p "$dir"
    {
        printf '%s\n' "global:" "  scrape_interval: 1s" "  evaluation_interval: 1s"
        if [ -n "$rules" ]; then
            cp "$rules" "$dir/quorvel-rules.yml"
            printf '%s\n' "rule_files:" "  - quorvel-rules.yml"
        fi
        printf '%s\n' "scrape_configs:" "  - job_name: quorvel" "    static_configs:" \
            '      - targets: ["127.0.0.1:9871"]'
    } >"$dir/prometheus.yml"
    prometheus --config.file="$dir/prometheus.yml" --storage.tsdb.path="$dir/data" \
        --web.listen-address=127.0.0.1:9090 --log.level="$level" 2>"$dir.err" &
    pids+=($!)
}

# lab_query PROMQL: the value of its first result at the Prometheus on 127.0.0.1:9090, or nothing.
lab_query() {
    curl -s --max-time 2 --get --data-urlencode "query=$1" http://127.0.0.1:9090/api/v1/query |
        grep -o '"value":\[[0-9.]*,"[^"]*"\]' | head -1 | sed -E 's/.*,"([^"]*)"\]/\1/'
}
# lab_until_value PROMQL VALUE SECONDS: waits until the query gives VALUE (0) or the time is up (1).
lab_until_value() {
    local _
    for _ in $(seq $(($3 * 5))); do [ "$(lab_query "$1")" = "$2" ] && return 0; sleep 0.2; done
    return 1
}

# ---- What a process holds

# lab_caps PID SETS: the capability sets named (as in /proc/PID/status: "Eff", or
# "Inh|Prm|Eff|Amb"), in that file's order, separated by a blank.
lab_caps() {
    awk -v sets="^Cap($2):" '$0 ~ sets {printf "%s%s", sep, $2; sep=" "}' "/proc/$1/status"
}
lab_no_caps="0000000000000000 0000000000000000 0000000000000000 0000000000000000"

# lab_raw_sockets PID: how many raw sockets the process holds (its socket inodes listed in
# /proc/net/raw).
lab_raw_sockets() {
    local n=0 inode
    for inode in $(ls -l "/proc/$1/fd" 2>/dev/null | sed -n 's/.*socket:\[\([0-9]*\)\].*/\1/p'); do
        awk -v i="$inode" '$10 == i {found=1} END {exit !found}' /proc/net/raw && n=$((n + 1))
    done
    echo "$n"
}

# lab_children PID: the processes whose parent is PID.
lab_children() {
    local stat
    for stat in /proc/[0-9]*/stat; do
        awk -v p="$1" '{ sub(/^.*\) /, ""); if ($2 == p) { split(FILENAME, f, "/"); print f[3] } }' "$stat" 2>/dev/null
    done
}
