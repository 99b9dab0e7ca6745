#!/usr/bin/env bash
# The service's figures, run by bench/run inside its private namespaces, where 127.0.0.21-26
# are silent. Prints "name: value" lines, each figure measured on its own:
#   service_rss_kb                 resident size after SERVICE_RSS_SECONDS (300 unless set) of a
#                                  pass every 2 s and a scrape a second (goal <= 15000)
#   scrape_p99_ms                  99th percentile of 1,000 scrapes one after another (<= 5)
#   pass_silent6_under_scrape_ms   mean pass over six silent points while 100 scrapes/s run (<= 205)
#   pass_start_deviation_max_ms    then, the largest deviation of a pass's start from its tick
#                                  (each start is its end less its length, both from the
#                                  metrics; the tick grid is the earliest start's phase)
#   scrape_p99_idle100_reopened_ms, scrape_p99_idle1000_reopened_ms
#                                  99th percentile of 20 scrapes a second apart while 100 or
#                                  1,000 idle connections are each opened again as soon as the
#                                  server closes them, from a second after they connected
#                                  (<= 50 both)
#   scrape_first_idle1000_ms       a scrape right after the 1,000 connected at once
#   service_rss_idle1000_kb        peak resident size during that load
#   service_stop_ms                from SIGTERM to the end, after a scrape (median of 5, <= 200)
#   blackbox_rss_kb                prometheus-blackbox-exporter's resident size after its probes
#   icmp6_cpu_ms_service, icmp6_cpu_ms_blackbox
#                                  CPU time (user + system, /proc/PID/stat) of six silent ICMP
#                                  probes, over CPU_SECONDS (120 unless set) of one round a
#                                  second: the service's passes, the exporter's six /probe calls
# Usage: service_bench.sh SERVICE SCRAPELOAD
set -euo pipefail
service=$1
load=$2
[ -n "${QUORVEL_IN_BENCH:-}" ] || { echo "run through bench/run" >&2; exit 1; }
ulimit -n 4096
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
hz=$(getconf CLK_TCK)
cpu_ms() { awk -v hz="$hz" '{print ($14 + $15) * 1000 / hz}' "/proc/$1/stat"; }
rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
hwm_kb() { awk '/^VmHWM/ {print $2}' "/proc/$1/status"; }
value() { awk -v k="$1" '$1 == k {print $2}' "$2"; }
metric() { curl -s http://127.0.0.1:9871/metrics | awk -v k="$1" '$1 == k {print $2}'; }
rss_seconds=${SERVICE_RSS_SECONDS:-300}
cpu_seconds=${CPU_SECONDS:-120}

# Six silent points, all in use; a pass every INTERVAL seconds. Starts a service on PORT in
# the folder DIR and sets svc to its process.
start_service() { # DIR INTERVAL PORT
    mkdir -p "$1"
    printf '%s\r\n' '"インターネット","127.0.0.21",0,0' '"ループバック","127.0.0.22",0,1' \
        '"pc01","127.0.0.23",0,2' '"pc02","127.0.0.24",0,2' '"ルーター","127.0.0.25",0,3' \
        '"プリンター","127.0.0.26",0,4' >"$1/Environment.ini"
    printf '%s,0,2,0,0,1,1,128\r\n5055,4150,0,0\r\n3570,3660,0,0\r\n' "$2" >"$1/Quorvel.ini"
    "$service" --folder "$1" --metrics "127.0.0.1:$3" 2>>"$work/svc.err" &
    svc=$!
    pids+=($svc)
    for _ in $(seq 100); do
        [ -n "$(curl -s "http://127.0.0.1:$3/metrics" | awk '$1 == "quorvel_passes_total"')" ] && break
        sleep 0.1
    done
}
stop_service() {
    kill -TERM "$svc"
    wait "$svc" || true
}

# Resident size after a long run: a pass every 2 s, a scrape a second.
start_service "$work/rss" 2 9871
"$load" 9871 "$rss_seconds" 0 0 1000 >/dev/null
echo "service_rss_kb: $(rss_kb "$svc") (after $rss_seconds s, a pass every 2 s, a scrape a second)"
stop_service

# The service that the scrape figures load: a pass a second.
start_service "$work/svc" 1 9871
"$load" 9871 1000 >"$work/plain"
echo "scrape_p99_ms: $(value p99_ms "$work/plain")"

# Passes while 100 scrapes a second run (about 8 s). Alongside, the metrics are read every
# 50 ms: each pass's end and length give its start.
sum0=$(metric quorvel_pass_duration_seconds_sum); n0=$(metric quorvel_pass_duration_seconds_count)
"$load" 9871 800 0 0 10 >/dev/null &
loadpid=$!
: >"$work/starts"
while kill -0 "$loadpid" 2>/dev/null; do
    curl -s http://127.0.0.1:9871/metrics | awk '
        $1 == "quorvel_last_pass_timestamp_seconds" {t = $2}
        $1 == "quorvel_pass_duration_seconds_sum" {s = $2}
        $1 == "quorvel_pass_duration_seconds_count" {n = $2}
        END {if (n != "") printf "%s %.6f %.6f\n", n, t, s}' >>"$work/starts"
    sleep 0.05
done
wait "$loadpid"
sum1=$(metric quorvel_pass_duration_seconds_sum); n1=$(metric quorvel_pass_duration_seconds_count)
echo "pass_silent6_under_scrape_ms: $(awk -v a="$sum0" -v b="$sum1" -v m="$n0" -v n="$n1" \
    'BEGIN {printf "%.1f", (n > m ? (b - a) * 1000 / (n - m) : -1)}') (passes $((n1 - n0)))"
# A pass is seen when the count went up by one since the reading before: its start is its
# end less the length it added. Its deviation is its start's phase in the 1 s tick grid,
# taken from the earliest.
echo "pass_start_deviation_max_ms: $(awk '
    NR > 1 && $1 == n + 1 {start[k++] = $2 - ($3 - s)}
    {n = $1; s = $3}
    END {
        if (k < 2) {print "-1 (passes seen: " k ")"; exit}
        for (i = 0; i < k; ++i) {
            d = start[i] - start[0]; d -= int(d + (d >= 0 ? 0.5 : -0.5)); phase[i] = d
            if (i == 0 || d < lo) lo = d
            if (i == 0 || d > hi) hi = d
        }
        printf "%.1f (passes %d)\n", (hi - lo) * 1000, k
    }' "$work/starts")"

"$load" 9871 20 100 0 1000 1 0 1000 >"$work/idle100" 2>/dev/null
echo "scrape_p99_idle100_reopened_ms: $(value p99_ms "$work/idle100")"
"$load" 9871 20 1000 0 1000 1 0 1000 >"$work/idle1000" 2>/dev/null
echo "scrape_p99_idle1000_reopened_ms: $(value p99_ms "$work/idle1000") (over 100 ms: $(value over100 "$work/idle1000"))"
"$load" 9871 1 1000 >"$work/first1000" 2>/dev/null
echo "scrape_first_idle1000_ms: $(value first_ms "$work/first1000")"
echo "service_rss_idle1000_kb: $(hwm_kb "$svc")"
stop_service

# Stop time: five services in turn, each ended right after a scrape.
stops=()
mkdir "$work/stop"
cp "$work/svc/Environment.ini" "$work/svc/Quorvel.ini" "$work/stop/"
for _ in 1 2 3 4 5; do
    "$service" --folder "$work/stop" --metrics 127.0.0.1:9872 2>>"$work/stop.err" &
    stopping=$!
    pids+=($stopping)
    for _ in $(seq 100); do curl -s -o /dev/null http://127.0.0.1:9872/metrics && break; sleep 0.05; done
    t0=$(date +%s%N)
    kill -TERM "$stopping"
    wait "$stopping" || true
    t1=$(date +%s%N)
    stops+=($(( (t1 - t0) / 1000000 )))
done
echo "service_stop_ms: $(printf '%s\n' "${stops[@]}" | sort -n | sed -n 3p) (runs ${stops[*]})"

# CPU of six silent probes: ours, a fresh service with a pass a second and no scrapes but
# the two readings of the count.
start_service "$work/cpu" 1 9871
sleep 2
c0=$(cpu_ms "$svc"); n0=$(metric quorvel_passes_total)
sleep "$cpu_seconds"
c1=$(cpu_ms "$svc"); n1=$(metric quorvel_passes_total)
echo "icmp6_cpu_ms_service: $(awk -v a="$c0" -v b="$c1" -v m="$n0" -v n="$n1" \
    'BEGIN {printf "%.2f", (b - a) / (n - m)}') (over $cpu_seconds s, passes $((n1 - n0)), CPU $(awk -v a="$c0" -v b="$c1" 'BEGIN {printf "%.0f", b - a}') ms)"
stop_service

bb=$(command -v prometheus-blackbox-exporter || true)
if [ -z "$bb" ]; then
    echo "blackbox_rss_kb: (prometheus-blackbox-exporter not installed)"
    exit 0
fi
cat >"$work/blackbox.yml" <<'YML'
modules:
  icmp:
    prober: icmp
    timeout: 200ms
    icmp:
      preferred_ip_protocol: ip4
      ip_protocol_fallback: false
YML
"$bb" --config.file="$work/blackbox.yml" --web.listen-address=127.0.0.1:9115 \
    --log.level=error 2>"$work/bb.err" &
bbpid=$!
pids+=($bbpid)
for _ in $(seq 100); do curl -s -o /dev/null http://127.0.0.1:9115/metrics && break; sleep 0.1; done
probe_round() { # six probes at once, as one pass sends them
    local curls=()
    for t in 21 22 23 24 25 26; do
        curl -s -o /dev/null "http://127.0.0.1:9115/probe?module=icmp&target=127.0.0.$t" &
        curls+=($!)
    done
    wait "${curls[@]}"
}
probe_round
# One round a second, as the service's passes.
c0=$(cpu_ms "$bbpid")
rounds=0
end=$(($(date +%s%N) + cpu_seconds * 1000000000))
while [ "$(date +%s%N)" -lt "$end" ]; do
    next=$(($(date +%s%N) + 1000000000))
    probe_round
    rounds=$((rounds + 1))
    now=$(date +%s%N)
    [ "$now" -ge "$next" ] || sleep "$(awk -v n="$((next - now))" 'BEGIN {printf "%.3f", n / 1e9}')"
done
c1=$(cpu_ms "$bbpid")
echo "blackbox_rss_kb: $(rss_kb "$bbpid")"
echo "icmp6_cpu_ms_blackbox: $(awk -v a="$c0" -v b="$c1" -v n="$rounds" 'BEGIN {printf "%.2f", (b - a) / n}') (over $cpu_seconds s, rounds $rounds, CPU $(awk -v a="$c0" -v b="$c1" 'BEGIN {printf "%.0f", b - a}') ms)"
