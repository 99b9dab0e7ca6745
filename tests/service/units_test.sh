#!/usr/bin/env bash
# The installed systemd units pass "systemd-analyze verify" (system and user); the system unit
# passes CAP_NET_RAW on and the user unit none; systemd-analyze security rates each as its
# comment says, within its limit; one metrics port; and they
# refuse to restart for exactly the exit statuses core/ExitStatus.h lists besides 0.
# Inside a private mount namespace, the unit's program folder is a tmpfs holding the built
# service, so that the check finds the program without an install into the machine.
# Usage: units_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1
src=$2
source "$src/tests/netlab/lab.sh"
lab_enter "-m" "the unit check needs root for a private mount namespace" "$@"
lab_need systemd-analyze
set -e
work=$(mktemp -d)
trap 'umount "$bindir" 2>/dev/null || true; rm -rf "$work"' EXIT
DESTDIR=$work/root cmake --install "$build" >/dev/null
system=$(find "$work/root" -path '*/systemd/system/quorvel-service.service')
user=$(find "$work/root" -path '*/systemd/user/quorvel-service.service')
program=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$system" | head -1)
bindir=$(dirname "$program")
[ "$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$user")" = "$program" ]
mount -t tmpfs tmpfs "$bindir"
cp "$build/quorvel-service" "$program"
export MANPATH
MANPATH=$(dirname "$(dirname "$(find "$work/root" -path "*/man1/quorvel-service.1*" | grep -v /ja/)")")
mkdir -m 700 "$work/runtime"
set +e
out=$(systemd-analyze verify "$system" 2>&1) && [ -z "$out" ] && echo "ok   system unit verified" ||
    fail "system unit: $out"
# The system unit takes the raw route as shipped: CAP_NET_RAW ambient and in the bounding set,
# IPv4 and IPv6 open. The user unit sends through ping sockets only: no capability at all.
[ "$(grep -cxE 'AmbientCapabilities=CAP_NET_RAW|CapabilityBoundingSet=CAP_NET_RAW' "$system")" -eq 2 ] &&
    grep -E '^RestrictAddressFamilies=' "$system" | grep -w AF_INET | grep -qw AF_INET6 &&
    echo "ok   system unit passes CAP_NET_RAW on" ||
    fail "the system unit does not pass CAP_NET_RAW on: $(grep -n CAP_NET_RAW "$system")"
grep -qx 'NoNewPrivileges=yes' "$user" && grep -qx 'CapabilityBoundingSet=' "$user" &&
    ! grep -q '^AmbientCapabilities=' "$user" && echo "ok   user unit holds no capability" ||
    fail "user unit: $(grep -nE '^(NoNewPrivileges|CapabilityBoundingSet|AmbientCapabilities)=' "$user")"
# systemd's own rating of the sandbox, at most 2.0 for the system unit and 5.0 for the user unit,
# is the figure each unit's comment gives.
for pair in "$system:2.0:" "$user:5.0:--user"; do
    IFS=: read -r unit most scope <<<"$pair"
    rating=$(XDG_RUNTIME_DIR=$work/runtime systemd-analyze $scope security --offline=yes "$unit" 2>&1 |
             sed -n 's/^→ Overall exposure level for [^:]*: \([0-9.]*\) .*/\1/p')
    said=$(sed -n 's/^# systemd-analyze .*security --offline=yes rates this unit \([0-9.]*\) .*/\1/p' "$unit")
    if [ -n "$rating" ] && awk -v r="$rating" -v m="$most" 'BEGIN {exit !(r <= m)}' && [ "$rating" = "$said" ]; then
        echo "ok   $(basename "$(dirname "$unit")") unit rated $rating (at most $most), as its comment says"
    else
        fail "$unit rated '$rating' (at most $most), its comment says '$said'"
    fi
done
# One metrics port in every example, and room for the endpoint's connections: as many
# descriptors as metrics/MetricsEndpoint.h says the endpoint needs, at the least.
most=$(sed -n 's/.* kMaxConnections = \([0-9]*\);.*/\1/p' "$src/metrics/MetricsEndpoint.h")
spare=$(sed -n 's/.* kDescriptorsNeeded = kMaxConnections + \([0-9]*\);.*/\1/p' "$src/metrics/MetricsEndpoint.h")
[ -n "$most" ] && [ -n "$spare" ] || fail "no connection cap read from metrics/MetricsEndpoint.h"
needed=$(( ${most:-0} + ${spare:-0} ))
for unit in "$system" "$user"; do
    ports=$(grep -o -- '--metrics [^ ]*' "$unit" | sort -u)
    [ "$ports" = "--metrics 127.0.0.1:9871" ] || fail "$unit: metrics examples '$ports'"
    nofile=$(sed -n 's/^LimitNOFILE=//p' "$unit")
    [ -n "$nofile" ] && [ "$nofile" -ge "$needed" ] ||
        fail "$unit: LimitNOFILE='$nofile', the endpoint needs $needed descriptors"
done
grep -q '^#   IPAddressDeny=any$' "$system" && grep -q '^#   IPAddressAllow=localhost ' "$system" ||
    fail "the system unit shows no commented IPAddressAllow=/IPAddressDeny= example"
out=$(XDG_RUNTIME_DIR=$work/runtime systemd-analyze --user verify "$user" 2>&1) && [ -z "$out" ] &&
    echo "ok   user unit verified" || fail "user unit: $out"
# The statuses a restart cannot mend: every one in the table but ExitOk.
statuses=$(grep -o '= [0-9]*,' "$src/core/ExitStatus.h" | tr -dc '0-9\n' | grep -vx 0 | sort -n | tr '\n' ' ')
for unit in "$system" "$user"; do
    grep -qx 'Restart=on-failure' "$unit" || fail "$unit: Restart="
    [ "$(sed -n 's/^RestartPreventExitStatus=//p' "$unit" | tr ' ' '\n' | sort -n | tr '\n' ' ')" = "$statuses" ] ||
        fail "$unit: RestartPreventExitStatus= is not $statuses"
done
grep -q '^ExecStart=.* --folder %S/quorvel$' "$system" && grep -qx 'DynamicUser=yes' "$system" &&
    grep -qx 'StateDirectory=quorvel' "$system" && echo "ok   system unit in its state folder" ||
    fail "system unit folder"
[ "$fails" -eq 0 ]
