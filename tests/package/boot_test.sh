#!/usr/bin/env bash
# The system unit as shipped, on a clean Debian 12 booted with systemd: a throwaway copy of the
# root of root.sh with the service's packages, booted by systemd-nspawn in a network namespace
# of its own (only lo; Debian's ping_group_range "1 0"). Enabled and started by hand as the
# README says, the service probes through its helper and the loopback point answers; an upgrade
# to a rebuilt package with a higher version restarts it (a new MainPID) and it probes again;
# removal stops it. The user unit, for a lingering user whose group may open ping sockets,
# starts within its sandbox and the loopback point answers. Where systemd-nspawn cannot boot
# the root on this machine, the test says so and is skipped, never passed.
# Usage: boot_test.sh SOURCE_DIR DEB_DIR CACHE_DIR WORK_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../netlab/enter.sh" "-m" "booting a clean Debian 12 root needs root" "$@"
source "$here/root.sh"
set -e
src=$1
debs=$(realpath "$2")
cache=$(realpath -m "$3")
work=$(realpath -m "$4")
command -v systemd-nspawn >/dev/null || { echo "SKIP: systemd-nspawn is not installed"; exit 77; }
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
later=$version+rebuilt1
arch=$(dpkg --print-architecture)

# The later release, built from the same tree while the root is made ready.
mkdir -p "$work"
# In a session of its own, so that an early end takes the whole build down with it.
QUORVEL_JOBS=${QUORVEL_JOBS:-4} setsid "$src/scripts/package" --no-deps --version "$later" "$work/later" \
    >"$work/later.log" 2>&1 &
builder=$!

root_cache "$cache"
nspawn=
trap 'set +e; [ -n "$nspawn" ] && kill -KILL "$nspawn" 2>/dev/null; [ -n "$builder" ] && kill -- -"$builder" 2>/dev/null; root_down' EXIT
root_up "$cache" boot
# systemd-nspawn keeps a folder per machine under /run/systemd/nspawn: in this mount namespace
# only.
mkdir -p /run/systemd/nspawn
mount -t tmpfs tmpfs /run/systemd/nspawn
source "$here/../netlab/lab.sh"
mkdir -p "$root/var/tmp/debs" "$root/var/tmp/later"
for p in quorvel-service quorvel-rawping; do
    cp "$debs/${p}_${version}_$arch.deb" "$root/var/tmp/debs/"
done

# Installed before the boot, through this machine's network (its dependencies come from the
# mirror), in a container of its own that is not booted.
cp /etc/resolv.conf "$root/etc/resolv.conf"
container=(systemd-nspawn -q --keep-unit --register=no -M quorvel-boot -D "$root")
# (With the package lists made with the root; when they are out of date, read afresh once.)
install=(env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends
         "/var/tmp/debs/quorvel-service_${version}_$arch.deb" "/var/tmp/debs/quorvel-rawping_${version}_$arch.deb")
"${container[@]}" "${install[@]}" >"$work/install.log" 2>&1 ||
    { "${container[@]}" apt-get -q update >/dev/null 2>&1 &&
      "${container[@]}" "${install[@]}" >"$work/install.log" 2>&1; } || {
    said=$(tail -20 "$work/install.log")
    if ! grep -q "^Reading package lists" "$work/install.log"; then
        echo "SKIP: systemd-nspawn cannot start a container here: $said"
        exit 77
    fi
    echo "$said"; fail "apt-get install in the root"; exit 1; }

# configure FOLDER: the two files as the desktop program writes them, every point on lo.
configure() {
    mkdir -p "$1"
    printf '%s\r\n' '"インターネット","127.0.0.9",0,0' '"ループバック","127.0.0.1",0,1' \
        '"pc01","127.0.0.2",0,2' '"未使用","Not Monitoring",0,2' '"未使用","Not Monitoring",0,3' \
        '"未使用","Not Monitoring",0,4' >"$1/Environment.ini"
    printf '2,0,1,1,1,1,1,128\r\n5055,4150,0,0\r\n3570,3660,0,0\r\n' >"$1/Quorvel.ini"
}
# The working folder, as the README has it copied there; systemd gives it to the unit's user.
state=$root/var/lib/private/quorvel
mkdir -p -m 700 "$root/var/lib/private"
configure "$state"

"${container[@]}" --private-network -b >"$work/boot.log" 2>&1 </dev/null &
nspawn=$!
# The container's init, and commands run inside all of its namespaces.
leader=
for _ in $(seq 100); do
    leader=$(cat /proc/"$nspawn"/task/*/children 2>/dev/null | awk '{print $1; exit}')
    [ -n "$leader" ] && [ "$(cat /proc/"$leader"/comm 2>/dev/null)" = systemd ] && break
    kill -0 "$nspawn" 2>/dev/null || break
    sleep 0.1
done
inside() { nsenter -t "$leader" -m -u -i -n -p -- env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 "$@"; }
# Booted: systemd says so (it answers only once its manager is up).
booted=
for _ in $(seq 180); do
    [ -n "$leader" ] && kill -0 "$nspawn" 2>/dev/null || break
    booted=$(inside systemctl is-system-running 2>/dev/null || true)
    case $booted in running|degraded) break ;; esac
    sleep 0.5
done
case $booted in
running|degraded) echo "ok   booted with systemd ($booted)" ;;
*)  echo "SKIP: systemd-nspawn cannot boot the root on this machine (state '${booted:-none}'):"
    tail -15 "$work/boot.log"
    exit 77 ;;
esac
[ "$(inside cat /proc/sys/net/ipv4/ping_group_range)" = "1	0" ] ||
    fail "ping_group_range in the booted root: $(inside cat /proc/sys/net/ipv4/ping_group_range)"

log=$state/LOG/$(date +%Y%m%d).log
# answered_after N: a pass logged after the first N lines of the log reached pc01 and the
# loopback point answered in it.
answered_after() {
    local n=$1
    for _ in $(seq 200); do
        tail -n +"$((n + 1))" "$log" 2>/dev/null | grep -q "pc01" && break
        sleep 0.1
    done
    tail -n +"$((n + 1))" "$log" 2>/dev/null | grep -q "ループバック  127.0.0.1" &&
        tail -n +"$((n + 1))" "$log" | grep -q "pc01" &&
        ! tail -n +"$((n + 1))" "$log" | grep -q "接続が確認できませんでした"
}
show() { inside systemctl show -P "$1" quorvel-service; }
lines() { wc -l <"$log" 2>/dev/null || echo 0; }

[ "$(show ActiveState)" = inactive ] || fail "running before it was enabled: $(show ActiveState)"
inside systemctl enable --now quorvel-service >"$work/enable.log" 2>&1 || fail "enable --now: $(cat "$work/enable.log")"
if answered_after 0; then
    echo "ok   the system unit as shipped: the loopback point answered"
else
    fail "no answered pass: $(cat "$log" 2>/dev/null)"
    inside journalctl -b -u quorvel-service --no-pager | tail -20
fi
first=$(show MainPID)
[ "$(show ActiveState)" = active ] && [ "${first:-0}" -gt 0 ] || fail "not running: $(show ActiveState) $first"
helper=$(inside sh -c "cat /proc/[0-9]*/stat" | awk -v p="$first" '{c=$2; sub(/^.*\) /, ""); if ($2 == p && c == "(quorvel-rawping)") n++} END {print n+0}')
[ "$helper" -ge 1 ] && echo "ok   it probes through its helper" || fail "no helper under the service"
[ "$(inside awk '/^CapEff:/ {print $2}' "/proc/$first/status")" = 0000000000000000 ] ||
    fail "the service holds capabilities: $(inside grep ^Cap "/proc/$first/status")"

wait "$builder" || { tail -20 "$work/later.log"; fail "the later release was not built"; exit 1; }
builder=
for p in quorvel-service quorvel-rawping; do
    cp "$work/later/${p}_${later}_$arch.deb" "$root/var/tmp/later/"
done
before=$(lines)
inside dpkg -i "/var/tmp/later/quorvel-service_${later}_$arch.deb" \
    "/var/tmp/later/quorvel-rawping_${later}_$arch.deb" >"$work/upgrade.log" 2>&1 ||
    { cat "$work/upgrade.log"; fail "dpkg -i of $later"; }
[ "$(inside dpkg-query -W -f='${Version}' quorvel-service)" = "$later" ] || fail "not upgraded"
for _ in $(seq 100); do [ "$(show ActiveState)" = active ] && break; sleep 0.1; done
second=$(show MainPID)
if [ "$(show ActiveState)" = active ] && [ "${second:-0}" -gt 0 ] && [ "$second" != "$first" ]; then
    echo "ok   the upgrade to $later restarted it (MainPID $first, then $second)"
else
    fail "after the upgrade: $(show ActiveState), MainPID $first then $second"
fi
answered_after "$before" && echo "ok   after the upgrade the loopback point answered again" ||
    fail "no answered pass after the upgrade: $(tail -n +"$((before + 1))" "$log")"
[ "$(inside getcap /usr/libexec/quorvel/quorvel-rawping)" = "/usr/libexec/quorvel/quorvel-rawping cap_net_raw=ep" ] ||
    fail "the upgraded helper lost its capability: $(inside getcap /usr/libexec/quorvel/quorvel-rawping)"

# The user unit, for a user who lingers: it sends through ping sockets only, so the range takes
# in the user's group here; its sandbox (PrivateUsers= and the rest) starts and the loopback
# point answers.
inside useradd -m -U -s /bin/sh office
uid=$(inside id -u office)
gid=$(inside id -g office)
home=$root/home/office/.local/share/quorvel
mkdir -p "$home"
configure "$home"
chown -R "$uid:$gid" "$root/home/office"
inside sh -c "echo '$gid $gid' >/proc/sys/net/ipv4/ping_group_range" || fail "cannot set ping_group_range in the root"
inside loginctl enable-linger office || fail "enable-linger"
for _ in $(seq 100); do inside test -S "/run/user/$uid/systemd/private" && break; sleep 0.1; done
as_office() { inside setpriv --reuid="$uid" --regid="$gid" --init-groups env XDG_RUNTIME_DIR="/run/user/$uid" "$@"; }
as_office systemctl --user enable --now quorvel-service >"$work/user.log" 2>&1 || fail "systemctl --user enable --now: $(cat "$work/user.log")"
user_log=$home/LOG/$(date +%Y%m%d).log
for _ in $(seq 200); do grep -q pc01 "$user_log" 2>/dev/null && break; sleep 0.1; done
if grep -q "ループバック  127.0.0.1" "$user_log" 2>/dev/null && ! grep -q "接続が確認できませんでした" "$user_log"; then
    echo "ok   the user unit with its sandbox: the loopback point answered through ping sockets"
else
    fail "the user unit: $(as_office systemctl --user status quorvel-service --no-pager 2>&1 | tail -8)"
fi

inside dpkg -r quorvel-service >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "dpkg -r"; }
state_now=$(show ActiveState 2>/dev/null || true)
if [ "$state_now" != active ] && ! inside kill -0 "$second" 2>/dev/null; then
    echo "ok   removal stopped it"
else
    fail "after removal: '$state_now', MainPID $second still there"
fi


inside systemctl poweroff >/dev/null 2>&1 || true
for _ in $(seq 300); do kill -0 "$nspawn" 2>/dev/null || break; sleep 0.1; done
kill -0 "$nspawn" 2>/dev/null && { kill -KILL "$nspawn"; fail "the container did not power off"; }
wait "$nspawn" 2>/dev/null || true
nspawn=
[ "$fails" -eq 0 ]
