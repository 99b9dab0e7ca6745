#!/usr/bin/env bash
# The installed systemd units pass "systemd-analyze verify" (system and user), the system
# unit with its commented raw route switched on as well, and they
# refuse to restart for exactly the exit statuses core/ExitStatus.h lists besides 0.
# Inside a private mount namespace, the unit's program folder is a tmpfs holding the built
# service, so that the check finds the program without an install into the machine.
# Usage: units_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1
src=$2
source "$src/tests/netlab/enter.sh" "-m" "the unit check needs root for a private mount namespace" "$@" ||
    exit 1
command -v systemd-analyze >/dev/null || { echo "SKIP: systemd-analyze is not installed"; exit 77; }
set -e
mount --make-rprivate /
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
fails=0
fail() { echo "FAIL $*"; fails=$((fails+1)); }
out=$(systemd-analyze verify "$system" 2>&1) && [ -z "$out" ] && echo "ok   system unit verified" ||
    fail "system unit: $out"
# The raw route as its comment says: the two commented lines in place of the empty bounding
# set; it keeps IPv4 and IPv6 open and must verify as it stands.
raw=$(dirname "$system")/quorvel-service-raw.service
sed -e 's/^#   \(AmbientCapabilities=CAP_NET_RAW\)$/\1/' \
    -e 's/^#   \(CapabilityBoundingSet=CAP_NET_RAW\)$/\1/' -e '/^CapabilityBoundingSet=$/d' "$system" >"$raw"
[ "$(grep -cxE 'AmbientCapabilities=CAP_NET_RAW|CapabilityBoundingSet=CAP_NET_RAW' "$raw")" -eq 2 ] &&
    ! grep -q '^CapabilityBoundingSet=$' "$raw" &&
    grep -E '^RestrictAddressFamilies=' "$raw" | grep -w AF_INET | grep -qw AF_INET6 ||
    fail "the system unit's commented raw route is not two lines to switch on: $(grep -n CAP_NET_RAW "$system")"
out=$(systemd-analyze verify "$raw" 2>&1) && [ -z "$out" ] && echo "ok   system unit with the raw route verified" ||
    fail "system unit with the raw route: $out"
rm -f "$raw"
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
