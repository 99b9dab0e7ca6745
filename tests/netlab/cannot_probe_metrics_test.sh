#!/usr/bin/env bash
# A service that may not probe, as on a stock Debian 12 without the helper's capability:
# run as nobody where ping sockets are refused ("1 0") and the build's quorvel-rawping has no
# cap_net_raw. Debian's Prometheus, with the shipped rules, scrapes it: quorvel_probe_permitted
# is 0, no point has a quorvel_point_up, QuorvelCannotProbe fires and no point alert does.
# Then ping sockets are allowed: the points are probed and the alert ends.
# Usage: cannot_probe_metrics_test.sh SERVICE RULES
set -uo pipefail
service=$1
rules=$2
source "$(dirname "$0")/enter.sh" "-n" "the test needs root for its private network namespace" "$@" ||
    exit 1
for tool in prometheus curl setpriv; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
set -e
ip link set lo up
sysctl -qw net.ipv4.ping_group_range="1 0"
work=$(mktemp -d)
chmod 755 "$work"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
set +e
fails=0
fail() { echo "FAIL $*"; fails=$((fails+1)); }
ok() { echo "ok   $*"; }
if [ -n "$(getcap "$(dirname "$service")/quorvel-rawping" 2>/dev/null | grep -i net_raw)" ]; then
    echo "SKIP: the build's quorvel-rawping has cap_net_raw"
    exit 77
fi

mkdir -p "$work/svc" "$work/prom"
printf '%s\r\n' '"インターネット","127.0.0.9",0,0' '"ループバック","127.0.0.1",0,1' \
    '"pc01","127.0.0.5",0,2' '"未使用","Not Monitoring",0,2' \
    '"未使用","Not Monitoring",0,3' '"未使用","Not Monitoring",0,4' >"$work/svc/Environment.ini"
printf '1,0,1,0,1,0,1,128\r\n5055,4150,0,0\r\n3570,3660,0,0\r\n' >"$work/svc/Quorvel.ini"
printf '[Notifications]\r\nDownAfter=1\r\n' >"$work/svc/Options.ini"
chown -R 65534:65534 "$work/svc"
setpriv --reuid=65534 --regid=65534 --clear-groups \
    "$service" --folder "$work/svc" --metrics 127.0.0.1:9871 2>"$work/svc.err" &
pids+=($!)
cp "$rules" "$work/prom/quorvel-rules.yml"
cat >"$work/prom/prometheus.yml" <<'YML'
global:
  scrape_interval: 1s
  evaluation_interval: 1s
rule_files:
  - quorvel-rules.yml
scrape_configs:
  - job_name: quorvel
    static_configs:
      - targets: ["127.0.0.1:9871"]
YML
prometheus --config.file="$work/prom/prometheus.yml" --storage.tsdb.path="$work/prom/data" \
    --web.listen-address=127.0.0.1:9090 --log.level=error 2>"$work/prom.err" &
pids+=($!)

query() { # PROMQL: the value of its first result, or nothing
    curl -s --max-time 2 --get --data-urlencode "query=$1" http://127.0.0.1:9090/api/v1/query |
        grep -o '"value":\[[0-9.]*,"[^"]*"\]' | head -1 | sed -E 's/.*,"([^"]*)"\]/\1/'
}
until_value() { # PROMQL VALUE SECONDS
    for _ in $(seq $(($3 * 5))); do [ "$(query "$1")" = "$2" ] && return 0; sleep 0.2; done
    return 1
}
until_value 'quorvel_probe_permitted' 0 30 && ok "quorvel_probe_permitted 0" ||
    { fail "permitted: '$(query quorvel_probe_permitted)': $(cat "$work/prom.err" "$work/svc.err")"; exit 1; }
until_value 'count(ALERTS{alertname="QuorvelCannotProbe",alertstate="firing"})' 1 15 &&
    ok "QuorvelCannotProbe fires" || fail "no QuorvelCannotProbe"
# Several passes later: still nothing of the points but what they are.
until_value 'quorvel_passes_total >= bool 5' 1 15 || fail "passes: $(query quorvel_passes_total)"
[ "$(query 'count(quorvel_point_up) or count(quorvel_point_failed_passes) or count(quorvel_probe_route)')" = "" ] &&
    ok "no point values while probing is not permitted" ||
    fail "point values: $(curl -s http://127.0.0.1:9871/metrics | grep -E '^quorvel_(point_up|point_failed|probe_route)')"
[ "$(query 'count(quorvel_point_info)')" = 3 ] || fail "points not described"
[ "$(query 'count(ALERTS{alertname="QuorvelPointDown"})')" = "" ] || fail "a point alert fired"

# Ping sockets allowed: the service probes again by them.
sysctl -qw net.ipv4.ping_group_range="0 2147483647"
until_value 'quorvel_probe_permitted' 1 15 && ok "permitted again" || fail "still not permitted"
until_value 'count(quorvel_point_up == 1)' 3 15 && ok "every point answers" ||
    fail "points up: $(query 'count(quorvel_point_up == 1)')"
[ "$(query 'count(quorvel_probe_route{route="ping_socket"})')" = 1 ] || fail "route: $(curl -s http://127.0.0.1:9871/metrics | grep probe_route)"
until_value 'count(ALERTS{alertname="QuorvelCannotProbe",alertstate="firing"})' "" 15 ||
    fail "QuorvelCannotProbe goes on"
[ "$(query 'count(ALERTS{alertname="QuorvelPointDown"})')" = "" ] || fail "a point alert fired"
[ "$fails" -eq 0 ]
