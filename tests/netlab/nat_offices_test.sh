#!/usr/bin/env bash
# Two offices behind NAT, as packaging/prometheus/ documents them: each office's service is
# scraped by a Prometheus agent of its own (--enable-feature=agent, the office's name as an
# external label), which writes to one central Prometheus (--web.enable-remote-write-receiver)
# that runs the alerting rules. All on loopback in a network namespace of the test's own,
# with Debian's prometheus binary and the example files as shipped, made quick (1 s scrapes
# and evaluations) and pointed at loopback. The central one sees both offices' points, each
# with its own names, and an alert for a terminal of one office names that office's device.
# Usage: nat_offices_test.sh SERVICE PACKAGING_DIR
set -uo pipefail
service=$1
examples=$2
source "$(dirname "$0")/lab.sh"
lab_enter "-n" "the two-office test needs root for its private network namespace" "$@"
lab_need prometheus curl nft
set -e
lab_work
set +e

# An example file with the test's values in place of the documented ones; each replaced
# text must be there, so that the test keeps up with the examples.
from_example() { # EXAMPLE OUT FROM TO [FROM TO ...]
    local text
    text=$(cat "$examples/$1") || return 1
    local out=$2
    shift 2
    while [ $# -gt 0 ]; do
        grep -qF -- "$1" <<<"$text" || { fail "$out: the example has no '$1'"; return 1; }
        text=${text//"$1"/"$2"}
        shift 2
    done
    printf '%s\n' "$text" >"$out"
}

cp "$examples/quorvel-rules.yml" "$work/quorvel-rules.yml"
from_example prometheus-central.yml "$work/central.yml" \
    "evaluation_interval: 15s" "evaluation_interval: 1s" || exit 1
prometheus --config.file="$work/central.yml" --storage.tsdb.path="$work/central" \
    --web.listen-address=127.0.0.1:9090 --web.enable-remote-write-receiver \
    --log.level=error 2>"$work/central.err" &
pids+=($!)

port=9871
for office in a b; do
    terminal=127.0.0.5
    [ "$office" = b ] && terminal=127.0.0.6
    lab_environment "$work/$office" "$office-受付=$terminal"
    lab_settings "$work/$office" 1,0,1,0,1,0,1,128
    "$service" --folder "$work/$office" --metrics "127.0.0.1:$port" 2>"$work/$office.err" &
    pids+=($!)
    # The password file of the example is the central one's business here: plain loopback.
    from_example prometheus-agent.yml "$work/$office/agent.yml" \
        "scrape_interval: 15s" "scrape_interval: 1s" \
        "office: tokyo" "office: $office" \
        '"127.0.0.1:9871"' "\"127.0.0.1:$port\"" \
        "https://prometheus.example.com:9090/api/v1/write" "http://127.0.0.1:9090/api/v1/write" \
        "    basic_auth:" "    queue_config: {batch_send_deadline: 1s}" \
        "      username: tokyo" "" \
        "      password_file: /etc/prometheus/remote-write.password" "" || exit 1
    prometheus --enable-feature=agent --config.file="$work/$office/agent.yml" \
        --storage.agent.path="$work/$office/wal" --web.listen-address="127.0.0.1:$((port + 220))" \
        --log.level=error 2>"$work/$office-agent.err" &
    pids+=($!)
    port=$((port + 1))
done

# The queries below go to the central Prometheus (on 127.0.0.1:9090).
logs() { tail -n 5 "$work"/*.err "$work"/*/*.err 2>/dev/null; }

lab_until_value 'count(count by (office) (quorvel_point_up{point="2"} == 1))' 2 40 &&
    ok "both offices' terminals answered, at the central Prometheus" ||
    { fail "offices at the central one: $(lab_query 'count by (office) (quorvel_point_up)'); $(logs)"; exit 1; }
for office in a b; do
    [ "$(lab_query "count(quorvel_point_up{office=\"$office\"})")" = 3 ] ||
        fail "office $office: $(lab_query "count(quorvel_point_up{office=\"$office\"})") points"
    [ "$(lab_query "count(quorvel_point_info{office=\"$office\",point=\"2\",name=\"$office-受付\"})")" = 1 ] ||
        fail "office $office: its terminal's name not there"
done
[ "$(lab_query 'count(quorvel_point_up{office=""})')" = "" ] || fail "series without an office"

# Office b's terminal stops answering: the central rules alert for b's terminal alone.
lab_drop_echoes 127.0.0.6
firing='ALERTS{alertname="QuorvelPointDown",alertstate="firing"}'
lab_until_value "count($firing)" 1 30 && ok "one point alert at the central Prometheus" ||
    fail "point alerts: $(lab_query "count($firing)")"
[ "$(lab_query 'count(ALERTS{alertname="QuorvelPointDown",alertstate="firing",office="b",point="2"})')" = 1 ] ||
    fail "the alert is not b's terminal"
alerts=$(curl -s --max-time 2 http://127.0.0.1:9090/api/v1/alerts)
grep -qF 'Point 2 (terminal1, b-受付 at 127.0.0.6) of office b on 127.0.0.1:9872' <<<"$alerts" &&
    ok "its description names office b's device" || fail "alerts: $alerts"
[ "$(lab_query 'count(ALERTS{alertname=~"QuorvelServiceGone|QuorvelPassesStopped|QuorvelCannotProbe"})')" = "" ] ||
    fail "other alerts: $(curl -s http://127.0.0.1:9090/api/v1/alerts)"
lab_pass_echoes
[ "$fails" -eq 0 ]
