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
source "$(dirname "$0")/lab.sh"
lab_enter "-n" "the test needs root for its private network namespace" "$@"
lab_need prometheus curl setpriv
set -e
sysctl -qw net.ipv4.ping_group_range="1 0"
work=$(mktemp -d)
chmod 755 "$work"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
set +e
if [ -n "$(getcap "$(dirname "$service")/quorvel-rawping" 2>/dev/null | grep -i net_raw)" ]; then
    echo "SKIP: the build's quorvel-rawping has cap_net_raw"
    exit 77
fi

lab_environment "$work/svc" pc01=127.0.0.5
lab_settings "$work/svc" 1,0,1,0,1,0,1,128
lab_crlf "$work/svc/Options.ini" "[Notifications]" "DownAfter=1"
chown -R 65534:65534 "$work/svc"
"${as_nobody[@]}" "$service" --folder "$work/svc" --metrics 127.0.0.1:9871 2>"$work/svc.err" &
pids+=($!)
lab_prometheus "$work/prom" error "$rules"
lab_until_value 'quorvel_probe_permitted' 0 30 && ok "quorvel_probe_permitted 0" ||
    { fail "permitted: '$(lab_query quorvel_probe_permitted)': $(cat "$work/prom.err" "$work/svc.err")"; exit 1; }
lab_until_value 'count(ALERTS{alertname="QuorvelCannotProbe",alertstate="firing"})' 1 15 &&
    ok "QuorvelCannotProbe fires" || fail "no QuorvelCannotProbe"
# Several passes later: still nothing of the points but what they are.
lab_until_value 'quorvel_passes_total >= bool 5' 1 15 || fail "passes: $(lab_query quorvel_passes_total)"
[ "$(lab_query 'count(quorvel_point_up) or count(quorvel_point_failed_passes) or count(quorvel_probe_route)')" = "" ] &&
    ok "no point values while probing is not permitted" ||
    fail "point values: $(curl -s http://127.0.0.1:9871/metrics | grep -E '^quorvel_(point_up|point_failed|probe_route)')"
[ "$(lab_query 'count(quorvel_point_info)')" = 3 ] || fail "points not described"
[ "$(lab_query 'count(ALERTS{alertname="QuorvelPointDown"})')" = "" ] || fail "a point alert fired"

# Ping sockets allowed: the service probes again by them.
sysctl -qw net.ipv4.ping_group_range="0 2147483647"
lab_until_value 'quorvel_probe_permitted' 1 15 && ok "permitted again" || fail "still not permitted"
lab_until_value 'count(quorvel_point_up == 1)' 3 15 && ok "every point answers" ||
    fail "points up: $(lab_query 'count(quorvel_point_up == 1)')"
[ "$(lab_query 'count(quorvel_probe_route{route="ping_socket"})')" = 1 ] || fail "route: $(curl -s http://127.0.0.1:9871/metrics | grep probe_route)"
lab_until_value 'count(ALERTS{alertname="QuorvelCannotProbe",alertstate="firing"})' "" 15 ||
    fail "QuorvelCannotProbe goes on"
[ "$(lab_query 'count(ALERTS{alertname="QuorvelPointDown"})')" = "" ] || fail "a point alert fired"
[ "$fails" -eq 0 ]
