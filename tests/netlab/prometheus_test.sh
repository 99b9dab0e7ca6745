#!/usr/bin/env bash
# Debian's real Prometheus scrapes the real service every second, both on loopback inside a
# network namespace of the test's own: quorvel_point_up of a terminal goes to 0 while
# nftables drops its echoes, and back to 1, and its failed passes reach DownAfter; promtool
# finds nothing to report in the exposition of points with unusual names.
# Usage: prometheus_test.sh SERVICE
set -uo pipefail
service=$1
source "$(dirname "$0")/lab.sh"
lab_enter "-n" "the Prometheus test needs root for its private network namespace" "$@"
lab_need prometheus promtool curl nft
set -e
lab_work
set +e

# Names the file format can hold but an exposition must escape or carry as they are; a
# DHCP-named terminal (localhost, from the machine's hosts file: nothing leaves the namespace).
lab_environment "$work/svc" '受付\PC {a=b}, #1=127.0.0.5' localhost=dhcp:"Unknown Host" \
    'C:\share\=127.0.0.4'
lab_settings "$work/svc" 1,0,1,0,1,0,1,128
"$service" --folder "$work/svc" --metrics 127.0.0.1:9871 2>"$work/svc.err" &
pids+=($!)
lab_prometheus "$work/prom" warn
up='quorvel_point_up{job="quorvel",point="2",role="terminal1"}'
lab_until_value 'up{job="quorvel"}' 1 30 && ok "Prometheus scrapes the service" ||
    { fail "no scrape: $(cat "$work/prom.err" "$work/svc.err")"; exit 1; }
lab_until_value "$up" 1 15 && ok "terminal up: 1" || fail "terminal never up"
lab_drop_echoes 127.0.0.5
lab_until_value "$up" 0 15 && ok "echoes dropped: 0" || fail "terminal never down"
[ "$(lab_query 'quorvel_point_up{point="1"}')" = 1 ] || fail "loopback down too"
# DownAfter 2 (no Options.ini): the rule's comparison holds for the terminal alone.
lab_until_value 'count(quorvel_point_failed_passes >= ignoring(point, role) group_left quorvel_down_after_passes)' 1 15 &&
    ok "terminal down after 2 passes" || fail "failed passes: $(lab_query 'quorvel_point_failed_passes{point="2"}')"
[ "$(lab_query 'quorvel_point_failed_passes{point="1"}')" = 0 ] || fail "loopback counted as failing"
lab_pass_echoes
lab_until_value "$up" 1 15 && ok "echoes back: 1" || fail "terminal never up again"
name=$(curl -s --get --data-urlencode 'query=quorvel_point_info{point="4"}' http://127.0.0.1:9090/api/v1/query)
grep -qF '"name":"C:\\share\\"' <<<"$name" && ok "backslashes arrive as they are" || fail "info: $name"
[ "$(lab_query 'increase(quorvel_point_probes_total{point="2",result="not_answered"}[10m]) > 0')" != "" ] ||
    fail "not answered passes not counted"
[ "$(lab_query 'quorvel_point_outages_total{point="2"}')" = 1 ] || fail "outage not counted once"
[ "$(lab_query 'quorvel_probe_permitted')" = 1 ] || fail "probing not permitted"
[ "$(lab_query 'quorvel_interval_seconds')" = 1 ] || fail "interval: $(lab_query 'quorvel_interval_seconds')"
[ "$(lab_query 'count(quorvel_probe_route{route=~"ping_socket|helper"})')" = 1 ] || fail "no route"
[ "$(lab_query 'quorvel_config_last_reload_successful')" = 1 ] || fail "no reload result"
[ "$(lab_query 'count(quorvel_point_lookup_seconds{point="3"} >= 0)')" = 1 ] &&
    [ "$(lab_query 'count(quorvel_point_lookup_seconds)')" = 1 ] || fail "look-up time: $(lab_query 'count(quorvel_point_lookup_seconds)')"
[ "$(lab_query 'quorvel_point_up{point="3"}')" = 1 ] || fail "DHCP-named terminal not up"
[ "$(lab_query 'time() - process_start_time_seconds < 600 and process_open_fds > 0 and process_resident_memory_bytes > 0')" != "" ] ||
    fail "process figures"

curl -s --max-time 5 http://127.0.0.1:9871/metrics >"$work/exposition"
out=$(promtool check metrics <"$work/exposition" 2>&1); status=$?
[ "$status" -eq 0 ] && [ -z "$out" ] && ok "promtool check metrics: nothing to report" ||
    fail "promtool: $out"
grep -q '受付\\\\PC {a=b}, #1' "$work/exposition" || fail "name not escaped: $(grep point_info "$work/exposition")"
# The process's figures by the client libraries' names; nothing of the HTTP server's own.
for family in process_start_time_seconds process_resident_memory_bytes process_open_fds \
    process_cpu_seconds_total; do
    grep -q "^$family " "$work/exposition" || fail "no $family"
done
grep -q '^exposer_' "$work/exposition" && fail "the server's own series: $(grep '^exposer_' "$work/exposition" | head -3)"
[ "$fails" -eq 0 ]
